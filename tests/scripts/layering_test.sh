#!/bin/sh
# The layering check refuses each include that breaks the dependency order and accepts those that
# keep it: one planted file at a time, in a source tree of the test's own.
set -u
check="$(dirname "$0")/../../scripts/check-layering"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
status=0
expect() {  # expect refused|accepted FILE INCLUDE
    mkdir -p "$root/$(dirname "$2")"
    printf '#include "%s"\n' "$3" > "$root/$2"
    if "$check" "$root" >/dev/null; then got=accepted; else got=refused; fi
    [ "$got" = "$1" ] || { echo "expected $1, got $got: $2 including $3"; status=1; }
    rm -f "$root/$2"
}
expect refused  game/mission/a.cpp  engine/engine.h
expect refused  game/mission/a.cpp  engine/core/world.h
expect refused  game/mission/a.cpp  app/cli/cli.h
expect accepted game/mission/a.cpp  kits/touch/touch.h
expect accepted game/mission/a.cpp  game/frontend/MenuSupport.h
expect refused  kits/touch/a.cpp    engine/ui/layout.h
expect refused  kits/touch/a.cpp    kits/character/character.h
expect accepted kits/touch/a.cpp    kits/touch/touch.h
expect refused  engine/core/a.cpp   engine/engine.h
expect refused  engine/core/a.cpp   engine/input/input.h
expect refused  engine/ui/a.cpp     engine/graphics/graphics.h
expect accepted engine/ui/a.cpp     engine/input/input.h
expect refused  engine/prefs/a.cpp  engine/physics/physics.h
expect refused  engine/ui/a.cpp     device/ads/ads.h
expect refused  device/ads/a.cpp    device/web/web.h
expect refused  device/ads/a.cpp    engine/engine.h
expect accepted device/app/a.cpp    engine/assets/project_settings.h
expect refused  render/a.cpp        render/gl/gl_renderer.h
expect refused  render/a.cpp        engine/engine.h
expect refused  platform/a.h        engine/core/world.h
expect refused  desktop/a.cpp       app/cli/cli.h
expect refused  tools/config_server/a.cpp  game/services/DataConnector.h
expect refused  game/mission/a.cpp  ../platform/log.h
expect accepted engine/a.cpp        device/web/web.h
expect accepted app/cli/a.cpp       game/mission/GameManager.h
exit $status
