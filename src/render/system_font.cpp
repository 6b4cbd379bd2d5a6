// The browser build has no fontconfig: its page carries the fonts at the paths the fallback knows.
#if __has_include(<fontconfig/fontconfig.h>)
#include <fontconfig/fontconfig.h>
#define GS_FONTCONFIG 1
#endif
#include <sys/stat.h>

#include "render/text.h"

namespace gs::render {

namespace {

bool is_file(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A configuration of our own, dropped after the one question, so that nothing of fontconfig's
// stays behind in the process.
std::string fontconfig_match([[maybe_unused]] bool bold) {
#ifndef GS_FONTCONFIG
    return "";
#else
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return "";
    std::string file;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path &&
            is_file(reinterpret_cast<const char*>(path)))
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return file;
#endif
}

}  // namespace

std::string system_font(bool bold) {
    if (std::string found = fontconfig_match(bold); !found.empty()) return found;
    // Where DejaVu lives on Debian, Fedora and Arch.
    const char* name = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu-sans-fonts/",
                            "/usr/share/fonts/dejavu/", "/usr/share/fonts/TTF/"}) {
        std::string path = std::string(dir) + name;
        if (is_file(path.c_str())) return path;
    }
    return "";
}

}  // namespace gs::render
