#pragma once
// A destructible building: takes damage, shows a floating health bar, and when its health runs out
// brings down its child buildings, plants saplings, reveals its fire, explodes and reports itself.
#include <vector>

#include "platform/reflect.h"
#include "platform/ui.h"

namespace gs {

class ExplodObject : public Component {
public:
    float Health = 50;
    std::vector<Ref<GameObject>> Trees;        // sapling templates
    std::vector<Ref<GameObject>> TreePostion;  // the final trees, paired with Trees by index
    Ref<GameObject> Fire;

    void awake() override;
    void start() override;
    void TPSApplyDamage(float damage);
    static void reflect(TypeBuilder<ExplodObject>& t);

private:
    void Demolish();
    void DisableHealth();

    std::vector<Ref<ExplodObject>> ChildExplodObject;
    std::string Mesh_Filter;  // the renderer's mesh, taken at creation
    std::string _mesh;
    Ref<GameObject> healthCanvas;
    Ref<Image> healthImage;
    float initialHealth = 0;
};

}  // namespace gs
