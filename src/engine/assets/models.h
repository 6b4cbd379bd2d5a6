#pragma once
// The model table: what each `Renderer.mesh` name looks like, as primitives placed in the model's
// own space. Read from assets/models.json, so a look changes without touching code or scenes.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "render/frame.h"

namespace gs {
class Renderer;
}

namespace gs::engine {

struct ModelPart {
    render::Primitive primitive = render::Primitive::Cube;
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    Color tint;  // multiplies the renderer's colour
};

struct Model {
    std::vector<ModelPart> parts;
    /// The model's unit box (-0.5..0.5) is stretched onto its object's box collider, so an object
    /// sized by its collider looks that size.
    bool fit_collider = false;
    /// Drawn as this generated rig, posed by the object's animator; the parts still give the
    /// model's box (what effects fill) and its look where no rig is drawn.
    std::optional<render::Rig> skin;
    Vec3 bounds_min, bounds_max;  // of the parts, in model space
};

class ModelTable {
public:
    /// Replaces the table by the file's; on a bad file the table is left as it was and the
    /// LoadError names the file and the entry.
    void load(const std::string& path);
    const Model* find(const std::string& name) const;
    size_t size() const { return models_.size(); }

private:
    std::map<std::string, Model, std::less<>> models_;
};

/// A renderer's model placed in the world: its object's transform, fitted to its box collider when
/// the model asks to be. False when the mesh name is not in the table.
bool model_to_world(const ModelTable& table, const Renderer& r, render::Mat4& to_world, const Model** model);
/// The world box a renderer's model fills (rotation ignored), for effects that fill an object.
bool model_world_box(const ModelTable& table, const Renderer& r, Vec3& centre, Vec3& half_extent);

}  // namespace gs::engine
