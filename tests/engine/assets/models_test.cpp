// The model table: what each Renderer.mesh name draws, read from models.json.
#include <gtest/gtest.h>

#include "engine/assets/models.h"
#include "engine/assets/scene_loader.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

// Loads a good table, then a bad file over it, and expects a LoadError that names the file, the
// model and the part, as in: model "a": parts[0]: primitive. An empty parts list and an unknown
// key are errors too, not skipped.
TEST(ModelTable, BadEntriesFailWithTheFileTheModelAndThePart) {
    TempDir dir;
    struct Case {
        const char* text;
        const char* names;
    };
    const Case cases[] = {
        {R"({"a": {"parts": [{"primitive": "cone"}]}})", "model \"a\": parts[0]: primitive: expected cube"},
        {R"({"b": {"parts": []}})", "model \"b\": parts: expected a list"},
        {R"({"c": {"parts": [{"primitive": "cube", "scale": [1, 2]}]}})",
         "model \"c\": parts[0]: scale: expected [x, y, z]"},
        {R"({"d": {"parts": [{"primitive": "cube", "colour": [1, 1, 1]}]}})",
         "model \"d\": parts[0]: unknown key \"colour\""},
        {R"({"e": {"fit": "box", "parts": [{"primitive": "cube"}]}})", "model \"e\": fit: expected \"collider\""},
        {R"([1, 2])", "expected {\"NAME\""},
    };
    for (const Case& c : cases) {
        dir.write("models.json", c.text);
        // A new table for each case, so "kept" can come from this round's good file alone.
        engine::ModelTable table;
        dir.write("good.json", R"({"kept": {"parts": [{"primitive": "cube"}]}})");
        table.load(dir.file("good.json"));
        try {
            table.load(dir.file("models.json"));
            // Records the failure without leaving the test, so the check on "kept" and the
            // remaining cases still run.
            ADD_FAILURE() << "loaded: " << c.text;
        } catch (const engine::LoadError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(dir.file("models.json")), std::string::npos) << what;
            EXPECT_NE(what.find(c.names), std::string::npos) << what;
        }
        // Holds only if load() replaces the entries after the whole file has passed.
        EXPECT_TRUE(table.find("kept")) << "a bad file leaves the table as it was";
    }
}

}  // namespace
}  // namespace gs::testing
