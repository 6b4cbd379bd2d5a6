// The simulated Java side: the calls the game makes answer as a phone's do, and anything the phone
// would not have is named in an error and answers nothing.
#include <gtest/gtest.h>

#include "device/android/android_sim.h"
#include "platform/android.h"
#include "support/engine_fixture.h"

namespace gs::testing {
namespace {

using android::Class;
using android::Object;
using android::Value;

// These tests drive the simulated Java side by class, method and field names given as strings,
// then check the returned values, the log and the recorded share sheet. Objects come from
// constructors, static calls or the current activity, and are passed back in as arguments to later
// calls. A call that cannot be answered returns an empty value and logs one error, so the failure
// tests check both. The package list parser is tested separately and needs no engine.
class AndroidBridge : public EngineTest {};

// A constructor answers an object reference: a null one is its "nothing".
Value created(const Object& o) { return o ? Value(o) : Value(); }

TEST_F(AndroidBridge, TheActivityListsTheInstalledPackagesAsTheyStoodWhenAsked) {
    engine->get<gs::engine::AndroidSim>().installed_packages = {"org.a", "org.b"};
    Object activity = android::current_activity();
    ASSERT_TRUE(activity);
    // Asking twice must give the same activity, not a new object that merely looks alike.
    EXPECT_TRUE(activity == android::current_activity());
    Object list = activity.call("getPackageManager").as_object().call("getInstalledPackages", {0}).as_object();
    engine->get<gs::engine::AndroidSim>().installed_packages = {"org.c"};  // a later install leaves this list as it was
    // The fallback of -1 can never be a real size, so a call without an answer is not mistaken for
    // an empty list.
    ASSERT_EQ(list.call("size").as_int(-1), 2);
    EXPECT_EQ(list.call("get", {1}).as_object().get("packageName").as_string(), "org.b");
    // Valid indexes are 0 and 1 for two packages, so 2 is the first one past the end. It gives an
    // empty value and a log line where Java would throw.
    EXPECT_TRUE(list.call("get", {2}).is_none());
    EXPECT_TRUE(log.contains("java.util.List.get(2): index out of bounds for size 2"));
}

TEST_F(AndroidBridge, AnIntentStartedThroughTheActivityReachesTheShareSheet) {
    Class intent_class("android.content.Intent");
    Object intent = intent_class.create();
    intent.call("setAction", {intent_class.get_static("ACTION_SEND")});
    // The line break and the space after it must reach the share sheet unchanged. In the log the
    // break is written as a backslash and an n, which keeps the entry on one line.
    intent.call("putExtra", {intent_class.get_static("EXTRA_TEXT"), "line one\n line two"});
    Object uri = Class("android.net.Uri").call_static("parse", {"file:///data/x.png"}).as_object();
    EXPECT_EQ(uri.call("toString").as_string(), "file:///data/x.png");
    // The extra is given as a Uri object, but the share sheet records it as text, the same text
    // that toString returns.
    intent.call("putExtra", {intent_class.get_static("EXTRA_STREAM"), uri});
    intent.call("setType", {"image/png"});
    android::current_activity().call("startActivity", {intent});
    ASSERT_EQ(engine->get<gs::engine::AndroidSim>().share_sheet.size(), 1u);
    const engine::SharedIntent& s = engine->get<gs::engine::AndroidSim>().share_sheet[0];
    EXPECT_EQ(s.action, "android.intent.action.SEND");
    EXPECT_EQ(s.type, "image/png");
    EXPECT_EQ(s.text, "line one\n line two");
    EXPECT_EQ(s.stream, "file:///data/x.png");
    EXPECT_TRUE(
        log.contains("Share sheet: action android.intent.action.SEND, type image/png, text \"line one\\n line two\""));
}

TEST_F(AndroidBridge, WhatThePhoneDoesNotHaveIsNamedAndAnswersNothing) {
    struct Case {
        std::function<Value()> call;
        const char* error;
    };
    Object intent = Class("android.content.Intent").create();
    // Methods are matched by argument types as well as by name: setType accepts a string in the
    // test above, but with an int it is reported as not found, with the type in the message.
    const Case cases[] = {
        {[] { return created(Class("com.example.Missing").create()); },
         "Java class or constructor not found: com.example.Missing()"},
        {[] { return created(Class("android.content.Intent").create({5})); },
         "constructor not found: android.content.Intent(int)"},
        {[] { return Class("android.content.Intent").get_static("ACTION_FLY"); },
         "static field not found: android.content.Intent.ACTION_FLY"},
        {[&] { return intent.call("setFlags", {1}); }, "Java method not found: android.content.Intent.setFlags(int)"},
        {[&] { return intent.call("setType", {3}); }, "Java method not found: android.content.Intent.setType(int)"},
        {[&] { return intent.get("action"); }, "Java field not found: android.content.Intent.action"},
        {[] { return Object().call("size"); }, "Java call on a null object: size()"},
        {[] { return Class("android.net.Uri").call_static("parse", {}); },
         "Java method not found: android.net.Uri.parse()"},
        {[] { return android::current_activity().call("startActivity", {Object()}); },
         "startActivity needs an android.content.Intent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Cleared for every case, so that the count of one below covers this call alone and a
        // second, follow-on error would be noticed.
        log.clear();
        EXPECT_TRUE(c.call().is_none());
        EXPECT_TRUE(log.contains(c.error));
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // The last case does call startActivity, but with a null intent, and a refused start must
    // leave nothing on the share sheet.
    EXPECT_TRUE(engine->get<gs::engine::AndroidSim>().share_sheet.empty());
}

TEST(PackageList, NamesAreSplitAtCommasAndBadOnesRefusedByName) {
    struct Case {
        const char* list;
        std::vector<std::string> names;
        // Null means that the list is accepted and names must match. Otherwise parsing must fail
        // with a message containing this text.
        const char* error;
    };
    // Spaces around a name are trimmed and empty items are dropped, so " a.b , c_d,,e1 " gives
    // three names. One bad name refuses the whole list: "a.b,c d" does not return the good a.b.
    const Case cases[] = {
        {"com.facebook.katana", {"com.facebook.katana"}, nullptr},
        {" a.b , c_d,,e1 ", {"a.b", "c_d", "e1"}, nullptr},
        {"", {}, nullptr},
        {"a.b,c d", {}, "\"c d\" is not a package name"},
        {"a;b", {}, "\"a;b\" is not a package name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        std::string error;
        auto got = engine::parse_package_list(c.list, &error);
        if (c.error) {
            EXPECT_FALSE(got);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            ASSERT_TRUE(got) << error;
            EXPECT_EQ(*got, c.names);
        }
    }
}

}  // namespace
}  // namespace gs::testing
