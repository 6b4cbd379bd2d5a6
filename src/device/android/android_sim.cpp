/*
 * Answers the game's Java calls from tables. A call on a class or an object goes through dispatch,
 * which runs the first row whose class, method name and argument kinds all match. Objects share
 * Instance records, so what one call stores in an intent is there for the next, until
 * startActivity copies it into the AndroidSim service's share sheet. A failed lookup logs an error
 * and yields an empty Value or Object, so a chain of calls carries on and logs again at the next
 * step.
 */
#include "device/android/android_sim.h"

#include <cctype>
#include <span>

#include "platform/log.h"

namespace gs::engine {

// Made on first request and kept, so later calls return the same Instance. The reference is to the
// member itself and is good only while the service lives.
const std::shared_ptr<android::detail::Instance>& AndroidSim::activity() {
    if (!activity_) {
        activity_ = std::make_shared<android::detail::Instance>();
        activity_->cls = android::kPlayerClass;
    }
    return activity_;
}

// One bad name discards the names already collected. "a, b,,c" gives a, b and c; an empty list
// gives an empty vector, not nullopt.
std::optional<std::vector<std::string>> parse_package_list(const std::string& list, std::string* error) {
    std::vector<std::string> out;
    size_t at = 0;
    // The end counts as one more comma, so the last piece is read too. For "a,b" (size 3) `at`
    // goes 0, 2, 4 and the loop stops.
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        std::string name = list.substr(at, comma - at);
        size_t b = name.find_first_not_of(" \t"), e = name.find_last_not_of(" \t");
        if (b != std::string::npos) {
            name = name.substr(b, e - b + 1);
            for (char c : name) {
                // isalnum is undefined for a negative char, which a byte of non-ASCII text can be,
                // hence the cast.
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') {
                    if (error) *error = "\"" + name + "\" is not a package name (letters, digits, _ and .)";
                    return std::nullopt;
                }
            }
            out.push_back(name);
        }
        at = comma + 1;
    }
    return out;
}

}  // namespace gs::engine

namespace gs::android {

using detail::Instance;
using engine::AndroidSim;

namespace {

constexpr const char* kIntent = "android.content.Intent";
constexpr const char* kUri = "android.net.Uri";
constexpr const char* kPackageManager = "android.content.pm.PackageManager";
constexpr const char* kPackageList = "java.util.List";
constexpr const char* kPackageInfo = "android.content.pm.PackageInfo";
constexpr const char* kSoundPool = "com.vessk.soundpool.SoundPoool";

AndroidSim& sim() { return engine::service<AndroidSim>(); }

// Later calls on the object are looked up by this class name, so it must be spelled as in the
// method table.
Object make(const char* cls) {
    auto p = std::make_shared<Instance>();
    p->cls = cls;
    return Object(std::move(p));
}

// Argument kinds, one letter each: i an int, s a text, o an object, x a text or an object.
bool matches(const char* kinds, const std::vector<Value>& args) {
    // `n` ends at the number of kinds, so the final comparison turns away surplus arguments and
    // the check in the loop missing ones. For "sx" two texts match; one text fails at n = 1, three
    // fail at the end.
    size_t n = 0;
    for (; kinds[n]; ++n) {
        if (n >= args.size()) return false;
        const Value& a = args[n];
        // Stays false for a null argument, which fits no kind. An Object that refers to nothing
        // still passes as 'o', so rows that need a real one check it themselves.
        bool ok = false;
        switch (kinds[n]) {
            case 'i': ok = std::holds_alternative<int>(a.v); break;
            case 's': ok = std::holds_alternative<std::string>(a.v); break;
            case 'o': ok = std::holds_alternative<Object>(a.v); break;
            case 'x': ok = std::holds_alternative<std::string>(a.v) || std::holds_alternative<Object>(a.v); break;
        }
        if (!ok) return false;
    }
    return n == args.size();
}

// Gives types, not values, so an error shows the signature that was looked for: an int and a text
// give "(int, String)".
std::string describe(const std::vector<Value>& args) {
    std::string out = "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        const auto& v = args[i].v;
        out += std::holds_alternative<int>(v)           ? "int"
               : std::holds_alternative<std::string>(v) ? "String"
               : std::holds_alternative<Object>(v)      ? "Object"
                                                        : "null";
    }
    return out + ")";
}

// Log lines are one line each: a shared text's line breaks are shown, not broken on.
std::string one_line(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

using Self = std::shared_ptr<Instance>;
using Method = Value (*)(const Self& self, const std::vector<Value>& args);

struct MethodRow {
    const char* cls;
    const char* name;
    const char* kinds;
    Method fn;  // self is the instance; null for a static method
};

// The functions index `a` without checking its size or types, because dispatch has already run
// matches. A changed kinds string needs its function changed with it.
const MethodRow kMethods[] = {
    {kIntent, "setAction", "s",
     [](const Self& self, const std::vector<Value>& a) {
         self->action = a[0].as_string();
         // Wraps the same instance, not a copy, so chained setters go on filling one intent.
         return Value(Object(self));
     }},
    {kIntent, "setType", "s",
     [](const Self& self, const std::vector<Value>& a) {
         self->type = a[0].as_string();
         return Value(Object(self));
     }},
    {kIntent, "putExtra", "sx",
     [](const Self& self, const std::vector<Value>& a) {
         // A key set twice keeps its last value.
         self->extras[a[0].as_string()] = a[1];
         return Value(Object(self));
     }},
    {kUri, "toString", "", [](const Self& self, const std::vector<Value>&) { return Value(self->text); }},
    {kPlayerClass, "startActivity", "o",
     [](const Self&, const std::vector<Value>& a) {
         Self intent = a[0].as_object().instance();
         if (!intent || intent->cls != kIntent) {
             log::error("Java call failed: ", kPlayerClass, ".startActivity needs an ", kIntent);
             return Value();
         }
         // A copy, so changing the intent afterwards leaves the record alone. Text and stream stay
         // empty when the intent has no such extra.
         engine::SharedIntent rec{intent->action, intent->type, "", ""};
         auto text = intent->extras.find("android.intent.extra.TEXT");
         if (text != intent->extras.end()) rec.text = text->second.as_string();
         auto stream = intent->extras.find("android.intent.extra.STREAM");
         if (stream != intent->extras.end()) {
             Self uri = stream->second.as_object().instance();
             // putExtra takes a text or an object here. A text read as an object gives an empty
             // one, and the stream then falls back to the text itself.
             rec.stream = uri ? uri->text : stream->second.as_string();
         }
         log::info("Share sheet: action ", rec.action, ", type ", rec.type, ", text \"", one_line(rec.text),
                   "\", stream ", rec.stream);
         // Comes after the log line because the move empties `rec`.
         sim().share_sheet.push_back(std::move(rec));
         return Value();
     }},
    {kPlayerClass, "getPackageManager", "",
     [](const Self&, const std::vector<Value>&) { return Value(make(kPackageManager)); }},
    {kPackageManager, "getInstalledPackages", "i",
     [](const Self&, const std::vector<Value>&) {
         Object list = make(kPackageList);
         // The list gets its own copy, so its size and indices hold even if the setting changes
         // while the game walks it.
         list.instance()->items = sim().installed_packages;
         return Value(list);
     }},
    {kPackageList, "size", "",
     [](const Self& self, const std::vector<Value>&) { return Value(static_cast<int>(self->items.size())); }},
    {kPackageList, "get", "i",
     [](const Self& self, const std::vector<Value>& a) {
         int i = a[0].as_int(-1);
         // With two packages, 0 and 1 are answered and 2 is refused.
         if (i < 0 || static_cast<size_t>(i) >= self->items.size()) {
             log::error("Java call failed: ", kPackageList, ".get(", i, "): index out of bounds for size ",
                        self->items.size());
             return Value();
         }
         Object info = make(kPackageInfo);
         info.instance()->text = self->items[static_cast<size_t>(i)];
         return Value(info);
     }},
    {kSoundPool, "initSound", "o",
     [](const Self&, const std::vector<Value>& a) {
         if (!a[0].as_object()) {
             log::error("Java call failed: ", kSoundPool, ".initSound was given no activity");
             return Value();
         }
         ++sim().sound_pool_starts;
         log::info("Sound pool started");
         return Value();
     }},
};

// Rows here get a null `self` from call_static and must not use it.
const MethodRow kStaticMethods[] = {
    {kUri, "parse", "s",
     [](const Self&, const std::vector<Value>& a) {
         Object uri = make(kUri);
         uri.instance()->text = a[0].as_string();
         return Value(uri);
     }},
};

// Classes with a constructor, and the arguments it takes.
const MethodRow kConstructors[] = {
    {kIntent, "<init>", "", nullptr},
    {kSoundPool, "<init>", "", nullptr},
};

// Arguments of the wrong type or number end in the same "not found" error as an unknown name, so
// the types it lists are worth reading first.
Value dispatch(std::span<const MethodRow> rows, const std::string& cls, const std::string& method, const Self& self,
               const std::vector<Value>& args) {
    for (const MethodRow& r : rows)
        if (cls == r.cls && method == r.name && matches(r.kinds, args)) return r.fn(self, args);
    log::error("Java method not found: ", cls, ".", method, describe(args));
    return {};
}

}  // namespace

// The three readers convert nothing: another kind gives the fallback or an empty result, so
// as_string on the int 5 is "", not "5".
int Value::as_int(int fallback) const {
    const int* i = std::get_if<int>(&v);
    return i ? *i : fallback;
}
std::string Value::as_string() const {
    const std::string* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
}
Object Value::as_object() const {
    const Object* o = std::get_if<Object>(&v);
    return o ? *o : Object();
}

Value Object::call(const std::string& method, const std::vector<Value>& args) const {
    if (!p_) {
        log::error("Java call on a null object: ", method, describe(args));
        return {};
    }
    return dispatch(kMethods, p_->cls, method, p_, args);
}

Value Object::call(const std::string& method) const { return call(method, {}); }

Value Object::get(const std::string& field) const {
    if (!p_) {
        log::error("Java field read on a null object: ", field);
        return {};
    }
    // The name was put in `text` by the package list's get.
    if (p_->cls == kPackageInfo && field == "packageName") return Value(p_->text);
    log::error("Java field not found: ", p_->cls, ".", field);
    return {};
}

// Uses a constructor row only for its class and kinds; `fn` is null there and must not be called.
Object Class::create(const std::vector<Value>& args) const {
    for (const MethodRow& r : kConstructors)
        if (name_ == r.cls && matches(r.kinds, args)) return make(r.cls);
    log::error("Java class or constructor not found: ", name_, describe(args));
    return {};
}

Value Class::get_static(const std::string& field) const {
    // The platform's own values, as the phone's system holds them.
    static const std::pair<const char*, const char*> kIntentFields[] = {
        {"ACTION_SEND", "android.intent.action.SEND"},
        {"ACTION_VIEW", "android.intent.action.VIEW"},
        {"EXTRA_TEXT", "android.intent.extra.TEXT"},
        {"EXTRA_STREAM", "android.intent.extra.STREAM"},
    };
    // startActivity finds extras by these same EXTRA_ values, so the two places must agree. An
    // unknown intent field falls through to the error below.
    if (name_ == kIntent)
        for (auto [n, value] : kIntentFields)
            if (field == n) return Value(value);
    if (name_ == kPlayerClass && field == "currentActivity") return Value(Object(sim().activity()));
    log::error("Java static field not found: ", name_, ".", field);
    return {};
}

Value Class::call_static(const std::string& method, const std::vector<Value>& args) const {
    return dispatch(kStaticMethods, name_, method, nullptr, args);
}

}  // namespace gs::android
