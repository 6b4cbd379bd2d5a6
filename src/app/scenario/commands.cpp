/*
 * Implements the verbs of a scenario script as a table of rows, each tying a name and usage text
 * to a word-count range and a handler. dispatch finds the row for a line's first word, checks the
 * count and calls the handler, which may then index the words its minimum covers. Without a
 * session a handler returns before it touches the engine, so one function serves both the checking
 * pass and the run. Every error leaves through fail, which does not return, so code below a failed
 * test can rely on what was tested. Runtime state is reached through the session's engine and
 * through namespaces such as time, input, scene and ads.
 */
#include "app/scenario/commands.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/cli/engine_state.h"
#include "app/cli/pictures.h"
#include "app/scenario/expr.h"
#include "device/android/android_sim.h"
#include "device/audio/mixer.h"
#include "engine/core/inspect.h"
#include "engine/core/log_sink.h"
#include "engine/core/object_path.h"
#include "engine/engine.h"
#include "engine/ui/layout.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace gs::scenario {

namespace {

// One line may run at most this many frames (46 hours at 60 fps): more is a script that would
// never end, not a test.
constexpr int64_t kMaxFrames = 10'000'000;
// The wall clock stays within 1970-01-01 .. 9999-12-31, where every date reads and prints.
constexpr int64_t kLastWallMs = 253'402'300'799'999;

// An indent of -1 puts the JSON on one line, as the failure messages need; dump passes 2 to get a
// tree over several lines.
std::string json_text(const nlohmann::json& j, int indent = -1) {
    // Texts from the game need not be UTF-8; a message must still be printed.
    return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Ends the line through fail, so a statement after a call to this runs only when the expectation
// held.
void expect_failed(const std::string& what, const std::string& got) { fail("expected " + what + ", got " + got); }

// Swaps the scene at once and then runs one frame, so the next script line meets a scene that has
// already been through a frame. launch and load share it.
void load(Session& s, const std::string& name) {
    std::string err;
    if (!s.engine.load_scene_now(name, &err)) fail(err);
    s.engine.run_frame();
}

// ---- preferences, scenes, frames -------------------------------------------------------------

void cmd_pref(Line& l) {
    const std::string& type = l[1];
    std::string key = text_arg(l[2]);
    // Numbers are converted before the checking return, so a bad int or float is reported by the
    // checking pass. The text of a string value is read only when the line runs.
    int i = 0;
    float f = 0;
    if (type == "int")
        i = static_cast<int>(whole_number(number_arg(l[3], "pref int"), INT32_MIN, INT32_MAX, "pref int"));
    else if (type == "float") f = float_number(number_arg(l[3], "pref float"), "pref float");
    else if (type != "string") fail("pref type is int, float or string");
    if (l.checking()) return;
    auto& prefs = l.session->engine.prefs();
    if (type == "int") prefs.set_int(key, i);
    else if (type == "float") prefs.set_float(key, f);
    else prefs.set_string(key, text_arg(l[3]));
    // Each pref line commits on its own, so a failed save stops the script here and not at some
    // later line that depends on the key.
    if (!prefs.commit()) fail("the preference store did not save " + key + " (see the log)");
}

void cmd_launch(Line& l) {
    if (l.checking()) return;
    auto order = l.session->engine.scene_order();
    // front() on an empty list is undefined, so this test has to come first.
    if (order.empty()) fail("no scenes in the build order");
    load(*l.session, order.front());
}

void cmd_load(Line& l) {
    if (l.checking()) return;
    load(*l.session, text_arg(l[1]));
}

void cmd_frames(Line& l) {
    // Zero is accepted; the upper bound is the same cap that the waits apply to their own loops.
    int64_t n = whole_number(number_arg(l[1], "frames"), 0, kMaxFrames, "frames");
    if (l.checking()) return;
    l.session->engine.run_frames(n);
}

// Runs whole frames until the chosen clock reaches its starting value plus length. The wait
// therefore ends on the first frame boundary at or after the target, and can overshoot by part of
// a frame; a length of 0 runs no frame.
void wait_for(Session& s, Ticks length, bool real) {
    auto clock = [real] { return real ? time::real_ticks() : time::ticks(); };
    // Tested before the loop as well as inside it, so even a wait of 0 s fails when the time scale
    // is 0.
    if (!real && time::scale() == 0) fail("the time scale is 0, so game time stands still: use wait-real");
    Ticks target = add_ticks(clock(), length, "the end of the wait");
    // A wait ends early when the game quits, as `frames` does: no frame runs after that.
    for (int64_t frames = 0; clock() < target && !cli::quit_requested(s.engine); ++frames) {
        // The frames run here can change the time scale themselves. Catching 0 at this point gives
        // a clearer message than the standstill test below, which would fail on the same state one
        // frame later.
        if (!real && time::scale() == 0) fail("the time scale became 0 during the wait: use wait-real");
        Ticks before = clock();
        s.engine.run_frame();
        // A clock that stands still or runs back (a time scale too small or too large for the
        // step) would keep the loop going for ever.
        Ticks moved;
        // The builtin returns true on overflow, and moved is meaningful only when it returns
        // false, hence the order of the two tests.
        if (__builtin_sub_overflow(clock(), before, &moved) || moved <= 0)
            fail(std::string(real ? "real" : "game") + " time did not advance in a frame (time scale " +
                 log::num(time::scale()) + "): the wait cannot end");
        // The min stops the difference from going negative once the clock has passed the target;
        // left is then 0 and the loop ends at its own condition.
        Ticks left = target - std::min(target, clock());
        // Projects the rest of the wait from the last frame's advance. At 0.02 s a frame with
        // 400,000 s left, 20,000,000 more frames would be needed, above the cap of 10,000,000, so
        // the line fails after one frame instead of running up to the cap. The check repeats each
        // frame because the advance may change.
        if (left / moved >= kMaxFrames - frames)
            fail("at " + log::num(to_seconds(moved)) + " s a frame, the wait would need more than " +
                 std::to_string(kMaxFrames) + " frames");
    }
}

// Serves two rows of the table: the command word itself chooses between the game clock and the
// real one, and also labels the error messages.
void cmd_wait(Line& l) {
    bool real = l[0] == "wait-real";
    double d = number_arg(l[1], l[0]);
    if (d < 0) fail(std::string(l[0]) + " takes a number of seconds >= 0");
    Ticks length = seconds_to_ticks(d, l[0]);
    if (l.checking()) return;
    wait_for(*l.session, length, real);
}

void cmd_wait_until(Line& l) {
    // Runs frames until the comparison holds, for events whose exact frame a script cannot know
    // (a soldier's shot); gives up after the time limit (default 600 s).
    parse_expr(l[1]);
    // The expression, the operator and the value are all checked before the run, since compare
    // would otherwise find a typing error only after the script had got this far.
    check_comparison(l[2]);
    check_value(l[3]);
    double limit = 600;
    if (l.size() == 5) limit = number_arg(l[4], "wait-until's limit");
    if (limit < 0) fail("wait-until's limit is a number of seconds >= 0");
    Ticks limit_ticks = seconds_to_ticks(limit, "wait-until's limit");
    if (l.checking()) return;
    Session& s = *l.session;
    // This cap depends on the engine's frame step, so it can be tested only with a session. With a
    // step of 0.02 s, the default 600 s comes to 30,000 frames.
    if (limit_ticks / s.engine.frame_step() > kMaxFrames)
        fail("wait-until's limit of " + log::num(limit) + " s is more than " + std::to_string(kMaxFrames) + " frames");
    // The limit is counted in real ticks, so it still runs out when the game sets its time scale
    // to 0.
    Ticks end = add_ticks(time::real_ticks(), limit_ticks, "wait-until's limit");
    // The condition is tested before quitting and before the limit. A condition that already holds
    // runs no frame, and one that comes true on the frame that quits the game or reaches the limit
    // still passes.
    while (!compare(l[1], l[2], l[3]).ok) {
        if (cli::quit_requested(s.engine)) expect_failed(l[1] + " " + l[2] + " " + l[3], "the game quit first");
        if (time::real_ticks() >= end) {
            // Evaluated once more because the loop condition kept only the verdict, and the
            // message needs the text of the value last seen.
            Comparison last = compare(l[1], l[2], l[3]);
            expect_failed(l[1] + " " + l[2] + " " + l[3] + " within " + log::num(limit) + " s", last.actual);
        }
        s.engine.run_frame();
    }
}

// ---- acting on the game ----------------------------------------------------------------------

void cmd_call(Line& l) {
    const std::string& text = l[1];
    // The last dot splits the word, so A.b.c calls operation c on whatever A.b evaluates to. Both
    // sides must be non-empty.
    size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) fail("call takes EXPR.OPERATION");
    std::string op = text.substr(dot + 1);
    std::string target_text = text.substr(0, dot);
    parse_expr(target_text);
    if (l.size() == 3) check_value(l[2]);
    if (l.checking()) return;
    // Without a third word the argument is an empty Value, which check_fits lets through as not
    // being a number.
    Value arg = l.size() == 3 ? value_of(l[2]) : Value{};
    Place p = eval(target_text);
    Component* target = nullptr;
    if (auto r = p.value.as<Ref<Component>>()) {
        target = r->get();
    } else if (auto o = p.value.as<Ref<GameObject>>()) {
        // For an object, the first of its components whose type has the operation is the one
        // called. To reach a later one with the same operation, the script has to name the
        // component in the expression.
        if (GameObject* obj = o->get())
            for (Component* comp : obj->components())
                if (comp->type().op(op)) {
                    target = comp;
                    break;
                }
    }
    // Reached for a destroyed reference, for a value that is no reference at all, and for an
    // object none of whose components has the operation.
    if (!target) fail("no live target for " + op + " in " + text);
    const OpInfo* info = target->type().op(op);
    // Can fail only when the expression named a component directly; the search through an object's
    // components has already found the operation.
    if (!info) fail(target->type().name + " has no operation " + op);
    check_fits(info->arg, arg, op + "'s argument");
    if (!call_operation(*target, op, arg)) fail("call " + text + " failed (see the log)");
}

void cmd_click(Line& l) {
    std::string why;
    // Only the form of the path is checked here, before the run; whether the object exists is
    // known only when the line runs.
    auto path = engine::parse_object_path(l[1], &why);
    if (!path) fail(why);
    if (!path->type.empty()) fail("click takes an object's path, without :Type");
    if (l.checking()) return;
    GameObject* o = scene::find(l[1]);
    if (!o) fail("no object at " + l[1]);
    auto* b = o->get_component<Button>();
    if (!b) fail(l[1] + " has no Button");
    // Calls the button's own press instead of pushing pointer events, and runs no frame itself.
    if (!b->press()) fail(l[1] + " cannot be pressed (inactive or not interactable)");
}

void cmd_set(Line& l) {
    parse_expr(l[1]);
    check_value(l[2]);
    if (l.checking()) return;
    Place p = eval(l[1]);
    // Read-only places carry no write function, and calling an empty one would throw. `time` is
    // such a place, and so is one part of a vector: to change its x, the whole vector has to be
    // written.
    if (!p.write) fail(l[1] + " cannot be written");
    p.write(value_of(l[2]));
}

void cmd_move(Line& l) {
    parse_expr(l[1]);
    float xyz[3];
    for (int i = 0; i < 3; ++i) xyz[i] = float_number(number_arg(l[2 + i], "move"), "move");
    if (l.checking()) return;
    Place p = eval(l[1]);
    GameObject* o = nullptr;
    if (auto r = p.value.as<Ref<GameObject>>()) o = r->get();
    // A component stands for the object it sits on. If it has been destroyed, o stays null and the
    // line fails below instead of following a dead pointer.
    if (auto r = p.value.as<Ref<Component>>()) o = r->get() ? &r->get()->game_object() : nullptr;
    if (!o) fail(l[1] + " is not an object");
    o->set_position({xyz[0], xyz[1], xyz[2]});
}

void cmd_axis(Line& l) {
    float v = float_number(number_arg(l[2], "axis"), "axis");
    if (l.checking()) return;
    input::set_axis(l[1], v);
}

void cmd_key(Line& l) {
    if (l[2] != "down" && l[2] != "up") fail("key takes down or up");
    if (l.checking()) return;
    input::set_key(l[1], l[2] == "down");
}

void cmd_pointer(Line& l) {
    engine::PointerEvent e;
    if (l[1] == "down") e.kind = engine::PointerEvent::Kind::Down;
    else if (l[1] == "move") e.kind = engine::PointerEvent::Kind::Move;
    else if (l[1] == "up") e.kind = engine::PointerEvent::Kind::Up;
    else fail("pointer takes down, move or up, got " + l[1]);
    e.x = float_number(number_arg(l[2], "pointer X"), "pointer X");
    e.y = float_number(number_arg(l[3], "pointer Y"), "pointer Y");
    // Without an ID the event keeps the default id of PointerEvent, so a down, move and up that
    // all omit it belong to the same pointer.
    if (l.size() == 5)
        e.id = static_cast<int>(whole_number(number_arg(l[4], "pointer ID"), 0, INT32_MAX, "pointer ID"));
    if (l.checking()) return;
    // Pushes the event and runs no frame, so the script itself decides how many frames lie between
    // a down and its up. drag, in contrast, runs one after each event.
    l.session->engine.input().push_pointer(e);
}

// Shared by drag and slider, and called before their checking return. It tests the form of the
// path only, not whether the object exists.
void check_object_path(const std::string& text, const char* command) {
    std::string why;
    auto path = engine::parse_object_path(text, &why);
    if (!path) fail(why);
    if (!path->type.empty()) fail(std::string(command) + " takes an object's path, without :Type");
}

void cmd_drag(Line& l) {
    check_object_path(l[1], "drag");
    const float dx = float_number(number_arg(l[2], "drag DX"), "drag DX");
    const float dy = float_number(number_arg(l[3], "drag DY"), "drag DY");
    if (l.checking()) return;
    engine::Engine& e = l.session->engine;
    GameObject* o = scene::find(l[1]);
    if (!o) fail("no object at " + l[1]);
    const engine::Screen& screen = e.input().screen();
    // The layout is computed here for the current screen size, so the rectangle read next does not
    // depend on an earlier frame having laid out the same state.
    e.ui().layout().compute(screen.width, screen.height);
    const engine::UiNode* n = e.ui().layout().find(*o);
    if (!n) fail(l[1] + " is not on the screen (inactive, or not under a screen canvas)");
    // The press lands on the centre of the element: a rectangle from (100, 40) to (300, 80) gives
    // (200, 60), and a drag by 50, 0 is released at (250, 60).
    const float x = (n->rect.x0 + n->rect.x1) * 0.5f, y = (n->rect.y0 + n->rect.y1) * 0.5f;
    // A pointer id of its own, so a drag never takes over a press a script holds.
    constexpr int kDragPointer = 1000;
    using K = engine::PointerEvent::Kind;
    // Down, Move and Up each get a frame of their own, so a drag costs three frames. The start
    // point is taken once; if the element moves in between, the pointer does not follow it.
    e.input().push_pointer({K::Down, kDragPointer, x, y});
    e.run_frame();
    e.input().push_pointer({K::Move, kDragPointer, x + dx, y + dy});
    e.run_frame();
    e.input().push_pointer({K::Up, kDragPointer, x + dx, y + dy});
    e.run_frame();
}

void cmd_slider(Line& l) {
    check_object_path(l[1], "slider");
    const float v = float_number(number_arg(l[2], "slider VALUE"), "slider VALUE");
    if (l.checking()) return;
    GameObject* o = scene::find(l[1]);
    if (!o) fail("no object at " + l[1]);
    auto* s = o->get_component<Slider>();
    if (!s) fail(l[1] + " has no Slider");
    // The value is set straight on the component, without pointer events, so this test is what
    // keeps the line from moving a slider that is inactive or disabled.
    if (!s->is_active_and_enabled()) fail(l[1] + "'s slider cannot be moved (inactive or disabled)");
    s->set_value(v);
}

void cmd_screen(Line& l) {
    engine::Screen s;
    s.width = static_cast<int>(whole_number(number_arg(l[1], "screen WIDTH"), 1, 65536, "screen WIDTH"));
    s.height = static_cast<int>(whole_number(number_arg(l[2], "screen HEIGHT"), 1, 65536, "screen HEIGHT"));
    s.dpi = float_number(number_arg(l[3], "screen DPI"), "screen DPI");
    // Written as a negation so that a NaN, which compares false with everything, is refused too.
    if (!(s.dpi > 0)) fail("screen DPI must be above 0, got " + l[3]);
    if (l.checking()) return;
    l.session->engine.input().set_screen(s);
}

void cmd_ads(Line& l) {
    // The row allows two or three words because two forms share it, so each form checks its own
    // exact count before it reads further. The word result is tested first and can therefore not
    // name a network.
    if (l[1] == "result") {
        if (l.size() != 3) fail("usage: ads result finished|skipped|failed");
        ads::Outcome o;
        if (l[2] == "finished") o = ads::Outcome::Finished;
        else if (l[2] == "skipped") o = ads::Outcome::Skipped;
        else if (l[2] == "failed") o = ads::Outcome::Failed;
        else fail("ads result finished|skipped|failed, got " + l[2]);
        if (!l.checking()) ads::set_next_outcome(o);
        return;
    }
    if (l.size() != 4) fail("usage: ads NETWORK PLACEMENT ready|unready");
    if (l[1] != ads::kVideo && l[1] != ads::kMobile && l[1] != ads::kInterstitial)
        fail("ad networks are video, mobile and interstitial, got " + l[1]);
    if (l[3] != "ready" && l[3] != "unready") fail("ads NETWORK PLACEMENT ready|unready, got " + l[3]);
    std::string placement = text_arg(l[2]);
    if (!l.checking()) ads::set_ready(l[1], placement, l[3] == "ready");
}

// ---- the wall clock --------------------------------------------------------------------------

/// Milliseconds since 1970 of YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS (UTC).
int64_t parse_date(const std::string& text) {
    for (const char* format : {"%Y-%m-%dT%H:%M:%S", "%Y-%m-%d"}) {
        std::tm tm{};
        std::istringstream ss(text);
        ss >> std::get_time(&tm, format);
        // The whole text must be used up. The short format would match the start of 2024-01-01x,
        // but the x left over rejects it.
        if (ss.fail() || ss.peek() != std::char_traits<char>::eof()) continue;
        // timegm normalizes the structure it is given, so the fields as typed are kept for the
        // comparison below.
        const std::tm given = tm;
        // The fields are taken as UTC, whatever the machine's time zone: 1970-01-02 is 86,400
        // seconds, hence 86,400,000 ms.
        int64_t ms = static_cast<int64_t>(timegm(&tm)) * 1000;
        // timegm carries a day the month does not have (02-29 of a common year, 04-31) into the
        // next month, and a 60th second into the next minute: such a date is no date.
        if (tm.tm_mday != given.tm_mday || tm.tm_mon != given.tm_mon || tm.tm_sec != given.tm_sec) break;
        if (ms < 0 || ms > kLastWallMs) break;
        return ms;
    }
    fail("clock DATE takes YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS (UTC, 1970 to 9999), got " + text);
}

constexpr const char* beyond_wall_range = " would take the wall clock beyond 1970-01-01 .. 9999-12-31";

void cmd_clock(Line& l) {
    const std::string& arg = l[1];
    // For an empty word arg[0] is the terminating null character, so the word falls through to the
    // date branch without reading out of bounds.
    bool relative = arg[0] == '+' || arg[0] == '-';
    int64_t delta_ms = 0, date_ms = 0;
    if (relative) {
        std::string digits = arg.substr(1);
        // A second sign is refused before the number is parsed, so +-5 is an error whatever
        // number_word would make of it.
        auto d = digits.empty() || digits[0] == '+' || digits[0] == '-' ? std::nullopt : number_word(digits);
        if (!d) fail("clock +SECONDS or -SECONDS, got " + arg);
        // Rounded to whole milliseconds: -1.5 becomes -1500.
        double ms = std::round((arg[0] == '-' ? -*d : *d) * 1000);
        // The range is tested while the number is still a double, because casting one that does
        // not fit an int64_t is undefined.
        if (std::fabs(ms) > static_cast<double>(kLastWallMs)) fail("clock " + arg + beyond_wall_range);
        delta_ms = static_cast<int64_t>(ms);
    } else {
        date_ms = parse_date(text_arg(arg));
    }
    if (l.checking()) return;
    engine::Engine& e = l.session->engine;
    int64_t now = wall_clock::now_ms();
    // A date is turned into a distance from the present reading, so both forms share the range
    // test and the offset update below.
    if (!relative) delta_ms = date_ms - now;
    int64_t target, offset;
    // The distance is added to the offset already in force, so clock lines build on each other: an
    // offset of 1000 ms followed by +2 gives 3000 ms. target serves only the range test. Nothing
    // is stored until both sums are known to fit.
    if (__builtin_add_overflow(now, delta_ms, &target) || target < 0 || target > kLastWallMs ||
        __builtin_add_overflow(cli::wall_clock_offset_ms(e), delta_ms, &offset))
        fail("clock " + arg + beyond_wall_range);
    cli::set_wall_clock_offset_ms(e, offset);
}

// ---- checks ----------------------------------------------------------------------------------

bool text_check(const std::string& word) { return word == "log" || word == "no-log" || word == "event"; }

constexpr const char* kAudioUsage = "usage: expect audio louder-than|quieter-than LEVEL dB over SECONDS s";

// The level of the last `seconds` of the mix: the root mean square of both channels, in decibels
// of full scale (a full-scale square wave is 0 dB, a full-scale sine -3 dB, silence no level).
std::string audio_level(Session& s, double seconds, double* db) {
    // Returns the reason when there is no level to measure; *db is written only on success, so the
    // caller has to look at the reason first.
    auto& mixer = s.engine.get<engine::AudioMixer>();
    if (!mixer.is_open()) return "no mix (the loopback device did not open; see the log)";
    const std::vector<float>& mix = mixer.captured();
    const auto frames = static_cast<size_t>(std::llround(seconds * engine::audio::kSampleRate));
    // The mix holds two samples per frame, so size() / 2 is its length in frames. The test for 0
    // catches lengths that round to no frame at all and would make the mean below divide by zero.
    if (frames == 0 || mix.size() / 2 < frames)
        return "only " + log::num(static_cast<double>(mix.size() / 2) / engine::audio::kSampleRate) +
               " s of mix so far";
    double sum = 0;
    // Starts so that only the newest frames count: with 5,000 samples captured and 1,000 frames
    // wanted, it sums indexes 3,000 to 4,999.
    for (size_t i = mix.size() - frames * 2; i < mix.size(); ++i) sum += static_cast<double>(mix[i]) * mix[i];
    // An rms of 0.1 gives 20 * log10(0.1) = -20 dB. Silence becomes -INFINITY, which lies below
    // every finite level, so quieter-than passes on it.
    const double rms = std::sqrt(sum / static_cast<double>(frames * 2));
    *db = rms > 0 ? 20 * std::log10(rms) : -INFINITY;
    return "";
}

void expect_audio(Line& l) {
    // The count is tested first, which makes the indexes up to 7 valid for the rest of the
    // function.
    if (l.size() != 8 || l[4] != "dB" || l[5] != "over" || l[7] != "s") fail(kAudioUsage);
    const bool louder = l[2] == "louder-than";
    if (!louder && l[2] != "quieter-than") fail(kAudioUsage);
    const double level = number_arg(l[3], "expect audio's level");
    const double seconds = number_arg(l[6], "expect audio's length");
    if (!(seconds > 0) || seconds > 3600) fail("expect audio listens over more than 0 and at most 3600 seconds");
    if (l.checking()) return;
    double db = 0;
    const std::string why = audio_level(*l.session, seconds, &db);
    const std::string what = "audio " + std::string(louder ? "louder" : "quieter") + " than " + log::num(level) +
                             " dB over the last " + log::num(seconds) + " s";
    if (!why.empty()) expect_failed(what, why);
    // Both comparisons are strict and use the unrounded level, so a level exactly at the limit
    // fails either way.
    if (louder ? db > level : db < level) return;
    // Only the message is rounded, to one decimal. A level of -20.04 fails louder-than -20 and yet
    // is reported as -20.
    expect_failed(what, std::isinf(db) ? std::string("silence") : log::num(std::round(db * 10) / 10) + " dB");
}

void cmd_expect(Line& l) {
    // The special words are taken before any expression is tried, so expect cannot use audio, log,
    // no-log or event as the root of an expression.
    if (l[1] == "audio") return expect_audio(l);
    if (text_check(l[1])) {
        if (l.size() != 3) fail("usage: expect " + l[1] + " \"TEXT\"");
        if (l.checking()) return;
        Session& s = *l.session;
        std::string text = text_arg(l[2]);
        if (l[1] == "event") {
            const auto& sent = analytics::sent();
            // An event has to match by its whole name, and the search covers all events in the
            // list; unlike the log checks, it moves no mark.
            if (std::find(sent.begin(), sent.end(), text) == sent.end())
                expect_failed("event \"" + text + "\"", sent.empty() ? "no events" : "events " + json_text(sent));
            return;
        }
        bool found = false;
        const auto& lines = s.capture.lines();
        for (size_t i = s.log_mark; i < lines.size() && !found; ++i)
            found = lines[i].text.find(text) != std::string::npos;
        s.log_mark = lines.size();
        if (l[1] == "log" && !found)
            expect_failed("log \"" + text + "\"", "no such line since the last log expectation");
        if (l[1] == "no-log" && found) expect_failed("no log \"" + text + "\"", "such a line");
        return;
    }
    if (l.size() != 4)
        fail(
            "usage: expect EXPR OP VALUE | expect log \"TEXT\" | expect no-log \"TEXT\" | expect event \"NAME\" | "
            "expect audio louder-than|quieter-than LEVEL dB over SECONDS s");
    parse_expr(l[1]);
    check_comparison(l[2]);
    check_value(l[3]);
    if (l.checking()) return;
    Comparison r = compare(l[1], l[2], l[3]);
    if (!r.ok) expect_failed(l[1] + " " + l[2] + " " + r.wanted, r.actual);
}

void cmd_dump(Line& l) {
    parse_expr(l[1]);
    if (l.checking()) return;
    Place p = eval(l[1]);
    nlohmann::json j;
    // Live references are dumped as whole objects or components. A destroyed one matches neither
    // branch and is printed as a plain value.
    if (auto r = p.value.as<Ref<GameObject>>(); r && r->get()) j = engine::dump_object(*r->get());
    else if (auto rc = p.value.as<Ref<Component>>(); rc && rc->get()) j = engine::dump_component(*rc->get());
    else j = engine::value_to_json(p.value);
    l.session->out << json_text(j, 2) << "\n";
}

void cmd_screenshot(Line& l) {
    std::string file = text_arg(l[1]);
    // Tested ahead of the checking return, so a missing name is found before the script runs.
    if (file.empty()) fail("screenshot needs a file name");
    if (l.checking()) return;
    std::string path = cli::picture_path(l.session->engine, file), error;
    if (!cli::take_picture(l.session->engine, path, &error)) fail("screenshot " + path + ": " + error);
    log::info("Screenshot written to ", path);
}

void cmd_packages(Line& l) {
    std::string why;
    auto list = engine::parse_package_list(text_arg(l[1]), &why);
    if (!list) fail("packages: " + why);
    if (l.checking()) return;
    // The parsed list replaces the earlier one as a whole; packages lines do not add up.
    l.session->engine.get<gs::engine::AndroidSim>().installed_packages = std::move(*list);
}

// The two numbers bound the words after the command and guard the handlers' indexing: a handler
// may read up to l[min_args] untested but must look at size() for more. The 7 of expect comes from
// its longest form, audio louder-than LEVEL dB over SECONDS s.
constexpr Command kCommands[] = {
    {"pref", "pref int|float|string KEY VALUE", 3, 3, cmd_pref},
    {"launch", "launch", 0, 0, cmd_launch},
    {"load", "load SCENE", 1, 1, cmd_load},
    {"frames", "frames N", 1, 1, cmd_frames},
    {"wait", "wait SECONDS", 1, 1, cmd_wait},
    {"wait-real", "wait-real SECONDS", 1, 1, cmd_wait},
    {"wait-until", "wait-until EXPR OP VALUE [MAX_SECONDS]", 3, 4, cmd_wait_until},
    {"call", "call EXPR.OPERATION [ARG]", 1, 2, cmd_call},
    {"click", "click PATH", 1, 1, cmd_click},
    {"set", "set EXPR VALUE", 2, 2, cmd_set},
    {"move", "move EXPR X Y Z", 4, 4, cmd_move},
    {"axis", "axis NAME VALUE", 2, 2, cmd_axis},
    {"key", "key NAME down|up", 2, 2, cmd_key},
    {"pointer", "pointer down|move|up X Y [ID]", 3, 4, cmd_pointer},
    {"drag", "drag PATH DX DY", 3, 3, cmd_drag},
    {"slider", "slider PATH VALUE", 2, 2, cmd_slider},
    {"screen", "screen WIDTH HEIGHT DPI", 3, 3, cmd_screen},
    {"ads", "ads NETWORK PLACEMENT ready|unready | ads result finished|skipped|failed", 2, 3, cmd_ads},
    {"clock", "clock +SECONDS | clock DATE", 1, 1, cmd_clock},
    {"expect",
     "expect EXPR OP VALUE | expect log|no-log|event \"TEXT\" | expect audio louder-than|quieter-than LEVEL dB over "
     "SECONDS s",
     2, 7, cmd_expect},
    {"dump", "dump EXPR", 1, 1, cmd_dump},
    {"screenshot", "screenshot FILE", 1, 1, cmd_screenshot},
    {"packages", "packages LIST", 1, 1, cmd_packages},
};

}  // namespace

std::span<const Command> commands() { return kCommands; }

// Looks at the first two words only and needs no session, so it can be asked before anything runs;
// an expect audio line with wrong words after that counts as well.
bool hears_the_mix(const std::vector<std::string>& words) {
    return words.size() >= 2 && words[0] == "expect" && words[1] == "audio";
}

// The pointer leads into the static table and stays valid for the whole run; an unknown name gives
// null.
const Command* find_command(std::string_view name) {
    for (const Command& c : kCommands)
        if (c.name == name) return &c;
    return nullptr;
}

// The line must hold at least one word: words[0] is read untested, and size() - 1 would wrap round
// for an empty line.
void dispatch(Line& line) {
    const Command* c = find_command(line[0]);
    if (!c) fail("unknown command " + line[0]);
    size_t args = line.size() - 1;
    if (args < c->min_args || args > c->max_args) fail("usage: " + std::string(c->usage));
    c->handler(line);
}

}  // namespace gs::scenario
