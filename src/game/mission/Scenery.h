#pragma once
// Small scenery behaviours: saplings that grow into their final tree, scenery kept out of sight
// until something shows it, and short-lived objects that remove themselves.
#include "platform/reflect.h"

namespace gs {

/// A sapling that gives way to its final tree ten seconds after its first frame.
class TreeGrow : public Component {
public:
    /// The final tree; set by the building that spawns the sapling.
    Ref<GameObject> Tree;

    void start() override;
    static void reflect(TypeBuilder<TreeGrow>& t);

private:
    void Replace();
};

/// Hides its object at the first frame in which it is active, once.
class DisAbleTrees : public Component {
public:
    void start() override;
};

/// Removes its object `delayInSecond` seconds after each enabling.
class selfDestroy : public Component {
public:
    float delayInSecond = 1;

    void on_enable() override;
    static void reflect(TypeBuilder<selfDestroy>& t);
};

}  // namespace gs
