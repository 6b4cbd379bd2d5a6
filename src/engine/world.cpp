/*
 * Keeps the objects, components, routines and clocks of a running game and calls the hooks of its
 * components. The methods of GameObject and Component and the time and scene functions mostly
 * forward to the one current World, which has to exist first. Hooks may switch or destroy things,
 * so passes that call them collect handles (a slot index plus a generation) and look each one up
 * again just before use. Components live in one pool per type, whose state bytes mark which of
 * them the update passes may run. Destruction asked for through destroy() waits for
 * flush_destroys, and waiting routines sit in heaps and lists until run_due_routines or
 * run_end_of_frame_routines resumes them.
 */
#include "engine/world.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>

#include "engine/handle_access.h"
#include "platform/log.h"

namespace gs {

// ---- type registry --------------------------------------------------------------------------

namespace {
// `owned` holds the memory and `all` lists the same types by index. The infos sit behind
// unique_ptr, so pointers to them stay good when the vectors grow.
struct TypeRegistry {
    std::vector<std::unique_ptr<TypeInfo>> owned;
    std::vector<const TypeInfo*> all;
};
// Built on first use, so a registration that runs during static initialisation finds it ready
// whatever the order of the translation units.
TypeRegistry& registry() {
    static TypeRegistry r;
    return r;
}
// Set by the World constructor and cleared by the destructor of that same world; null while no
// engine runs.
engine::World* g_world = nullptr;
}  // namespace

namespace detail {
TypeInfo& register_type_info(std::unique_ptr<TypeInfo> info, const TypeInfo*& slot) {
    auto& r = registry();
    if (slot) return const_cast<TypeInfo&>(*slot);  // registered twice (two TUs): keep the first
    // The index is the type's position in `all`. World::pool_for uses it to pick the type's pool,
    // so indices have to stay dense and must not change after registration.
    info->index = static_cast<uint32_t>(r.all.size());
    TypeInfo& t = *info;
    r.all.push_back(&t);
    r.owned.push_back(std::move(info));
    slot = &t;
    return t;
}
// Scans in registration order, so of two types with the same name the earlier one is found; an
// unknown name gives nullptr.
const TypeInfo* find_type(std::string_view name) {
    for (const TypeInfo* t : registry().all)
        if (t->name == name) return t;
    return nullptr;
}
const std::vector<const TypeInfo*>& all_types() { return registry().all; }

double shortest_double(float f) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, r.ptr, d);
    return d;
}

// Must be called from inside a catch block: the bare throw raises the exception being handled
// again to read its message, and with none in flight it would end the program. A null component is
// logged as "?".
void report_callback_failure(Component* c, const char* hook) {
    std::string what = "unknown error";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::string where = c ? c->game_object().path() + ":" + c->type().name : std::string("?");
    log::error("Exception in ", where, ".", hook, ": ", what);
}

namespace {
// Frames in 64-byte classes carved from 64 KiB slabs, so routines made together lie together.
struct FramePool {
    static constexpr size_t kClass = 64, kSlab = 64 * 1024;
    // Indexed by frame size in units of 64 bytes. A returned frame goes to the list of its class
    // and is handed out again from there, last in first out.
    std::vector<void*> free[64];
    std::vector<std::unique_ptr<std::byte[]>> slabs;
    std::byte* cur = nullptr;
    size_t left = 0;
};
FramePool& frame_pool() {
    static FramePool p;
    return p;
}
}  // namespace
void* routine_frame_alloc(std::size_t n) {
    // Rounds up to whole classes: 100 bytes give (100 + 63) / 64 = 2, a block of 128. The largest
    // pooled frame has 4032 bytes (class 63); from 4033 on the global heap serves it, and
    // routine_frame_free must split at the same point.
    size_t c = (n + FramePool::kClass - 1) / FramePool::kClass;
    if (c >= 64) return ::operator new(n);
    FramePool& p = frame_pool();
    if (!p.free[c].empty()) {
        void* r = p.free[c].back();
        p.free[c].pop_back();
        return r;
    }
    size_t bytes = c * FramePool::kClass;
    // The tail of the old slab is too short for this frame and is left behind. Slabs are not given
    // back while the program runs, since frames in the free lists still point into them.
    if (p.left < bytes) {
        p.slabs.emplace_back(new std::byte[FramePool::kSlab]);
        p.cur = p.slabs.back().get();
        p.left = FramePool::kSlab;
    }
    void* r = p.cur;
    p.cur += bytes;
    p.left -= bytes;
    return r;
}
// `n` has to be the size the frame was allocated with: it alone decides whether the block goes to
// the heap or to a free list, and to which one.
void routine_frame_free(void* ptr, std::size_t n) noexcept {
    size_t c = (n + FramePool::kClass - 1) / FramePool::kClass;
    if (c >= 64) return ::operator delete(ptr);
    frame_pool().free[c].push_back(ptr);
}

void schedule_wait(RoutinePromiseBase& p) { engine::World::current().schedule(p); }

void routine_failed(RoutinePromiseBase&, std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        log::error("Exception in timed routine: ", ex.what());
    } catch (...) {
        log::error("Exception in timed routine");
    }
}

// Appends in tree order: the object's own components first, then each child's subtree in sibling
// order. `out` is not cleared.
void components_in_children(const GameObject& root, const TypeInfo& type, bool include_inactive,
                            std::vector<Component*>& out) {
    // An inactive object ends the search for its whole subtree, as nothing below it can be active
    // in the hierarchy.
    if (!include_inactive && !root.active_in_hierarchy()) return;
    for (Component* c : root.components())
        if (type_is(c->type(), type) && (include_inactive || c->enabled())) out.push_back(c);
    for (GameObject* ch : root.children()) components_in_children(*ch, type, include_inactive, out);
}
Component* first_active_component(const TypeInfo& type) { return engine::World::current().first_active(type); }
std::vector<Component*> all_active_components(const TypeInfo& type) { return engine::World::current().all_active(type); }
}  // namespace detail

// Walks up the base chain, counting a type as its own base. It compares addresses, so it depends
// on there being one TypeInfo per type, which register_type_info keeps by returning the first on a
// repeat.
bool type_is(const TypeInfo& type, const TypeInfo& base) {
    for (const TypeInfo* t = &type; t; t = t->base())
        if (t == &base) return true;
    return false;
}

// Looks in the type itself before its bases, so a derived field hides a base field of the same
// name. op() below follows the same rule.
const FieldInfo* TypeInfo::field(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (const FieldInfo& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}
const OpInfo* TypeInfo::op(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (const OpInfo& o : t->ops)
            if (o.name == n) return &o;
    return nullptr;
}

// Widens integers and turns true and false into 1 and 0. For other kinds it returns false and
// leaves `out` as it was.
bool Value::number(double& out) const {
    if (auto p = as<double>()) return out = *p, true;
    if (auto p = as<int64_t>()) return out = static_cast<double>(*p), true;
    if (auto p = as<bool>()) return out = *p ? 1 : 0, true;
    return false;
}

// The one way in for bindings and delayed calls, which know an operation only by name. Exceptions
// end here as log lines, so one failing call does not stop the caller's loop over the rest.
bool call_operation(Component& target, std::string_view op, const Value& arg) {
    const OpInfo* o = target.type().op(op);
    if (!o) {
        log::error("No operation ", op, " on ", target.type().name, " (", target.game_object().path(), ")");
        return false;
    }
    try {
        o->call(&target, arg);
    } catch (const std::invalid_argument&) {
        log::error("Operation ", target.type().name, ".", op, " takes another kind of argument");
        return false;
    } catch (...) {
        detail::report_callback_failure(&target, std::string(op).c_str());
        return false;
    }
    return true;
}

// ---- ticks ------------------------------------------------------------------------------------

namespace {
// Exact decimal to ticks: ticks per second has 10^5 as a factor, so up to five decimals are exact
// and anything finer is rounded to the nearest tick.
Ticks decimal_text_to_ticks(std::string_view s) {
    // The sign is taken off first and put back at the end, so the digit loop meets only digits and
    // the point, and negative values round as their positive twins do.
    bool neg = !s.empty() && s[0] == '-';
    if (neg) s.remove_prefix(1);
    int exp10 = 0;
    if (auto e = s.find_first_of("eE"); e != std::string_view::npos) {
        // to_chars writes exponents such as e+20, but from_chars does not accept a leading plus,
        // so it is stepped over.
        std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp10);
        s = s.substr(0, e);
    }
    std::string digits;
    int frac = 0;
    bool dot = false;
    for (char ch : s) {
        if (ch == '.') {
            dot = true;
            continue;
        }
        digits += ch;
        if (dot) ++frac;
    }
    // The exponent shifts the point: 1.5e-07 has digits 15 and one decimal, and 1 - (-7) = 8, so
    // the value is 15 / 10^8.
    frac -= exp10;
    // value = digits * 10^-frac; ticks = digits * K / 10^frac with K = 705,600,000
    long double v = 0;
    for (char ch : digits) v = v * 10 + (ch - '0');
    long double t = v * static_cast<long double>(kTicksPerSecond);
    if (frac > 0) t /= std::pow(10.0L, frac);
    else if (frac < 0) t *= std::pow(10.0L, -frac);
    // Continuing that example, 15 * 705,600,000 / 10^8 = 105.84, which rounds to 106 ticks.
    Ticks r = static_cast<Ticks>(std::llround(t));
    return neg ? -r : r;
}
}  // namespace

Ticks to_ticks(float seconds) {
    // Infinity becomes a time too far off to be reached, at a quarter of the range so that adding
    // it to a clock does not overflow. NaN and minus infinity fail the comparison and become 0.
    if (!std::isfinite(seconds)) return seconds > 0 ? INT64_MAX / 4 : 0;
    // Most durations have at most five decimals; below 128 s a float's neighbours are less than
    // 1e-5 apart, so at most one five-decimal number reads back as this float, and that number is
    // then its shortest text. Everything else takes the text route.
    if (std::fabs(seconds) < 128.0f) {
        // For 0.1f the product is just above 10000 and rounds to 10000; 10000 / 1e5 reads back as
        // 0.1f, so the answer is 10000 * 7056 = 70,560,000 ticks. One third gives 33333, which
        // does not read back, and goes on to the text route.
        double d = std::nearbyint(static_cast<double>(seconds) * 1e5);
        if (static_cast<float>(d / 1e5) == seconds) return static_cast<Ticks>(d) * (kTicksPerSecond / 100000);
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, seconds);
    return decimal_text_to_ticks(std::string_view(buf, res.ptr - buf));
}
// Takes the text route for every finite value; the shortcut above rests on how far apart floats
// are and has no counterpart here.
Ticks to_ticks(double seconds) {
    if (!std::isfinite(seconds)) return seconds > 0 ? INT64_MAX / 4 : 0;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, seconds);
    return decimal_text_to_ticks(std::string_view(buf, res.ptr - buf));
}

namespace time {
using engine::World;
double now() { return to_seconds(World::current().game_ticks); }
Ticks ticks() { return World::current().game_ticks; }
float unscaled_delta() { return static_cast<float>(to_seconds(World::current().frame_real_step)); }
float fixed_delta() { return static_cast<float>(to_seconds(World::current().fixed_step)); }
double real_now() { return to_seconds(World::current().real_ticks); }
Ticks real_ticks() { return World::current().real_ticks; }
int64_t frame_count() { return World::current().frame; }
float scale() { return World::current().time_scale; }
// A negative scale becomes 0, so game time cannot run backwards. At 0 the game clock stands still
// while the real clock goes on, and waits on real time still end.
void set_scale(float s) { World::current().time_scale = s < 0 ? 0 : s; }
int target_frame_rate() { return World::current().target_fps; }
void set_target_frame_rate(int fps) { World::current().target_fps = fps; }
}  // namespace time

// ---- GameObject / Component ----------------------------------------------------------------

const std::string& GameObject::tag() const { return engine::World::current().tag_name(tag_id_); }
void GameObject::set_tag(std::string_view t) { engine::World::current().set_tag(*this, t); }
void GameObject::set_active(bool on) { engine::World::current().set_active(*this, on); }

// The three local setters report the object to mark_moved, which is how a change reaches
// take_moved. Code that writes the fields directly has to report the move itself or mean to leave
// it out, as set_pose_quietly does.
void GameObject::set_local_position(Vec3 p) {
    local_position_ = p;
    engine::World::current().mark_moved(*this);
}
void GameObject::set_local_rotation(Quat q) {
    local_rotation_ = q;
    engine::World::current().mark_moved(*this);
}
void GameObject::set_local_scale(Vec3 s) {
    local_scale_ = s;
    engine::World::current().mark_moved(*this);
}

// World values are worked out up the parent chain on each call and are not cached, so deep trees
// pay for repeated reads; keep the result in a local when it is needed more than once.
Vec3 GameObject::position() const {
    if (!parent_) return local_position_;
    return parent_->transform_point(local_position_);
}
Quat GameObject::rotation() const { return parent_ ? parent_->rotation() * local_rotation_ : local_rotation_; }
// Multiplies the scales axis by axis and leaves out the rotations between the levels, so below a
// rotated parent with uneven scale it is only an approximation.
Vec3 GameObject::lossy_scale() const { return parent_ ? parent_->lossy_scale().scaled(local_scale_) : local_scale_; }

Vec3 GameObject::transform_point(Vec3 local) const {
    return position() + rotation().rotate(local.scaled(lossy_scale()));
}
// Undoes transform_point in the opposite order: first the position, then the rotation, then the
// scale.
Vec3 GameObject::inverse_transform_point(Vec3 world) const {
    Vec3 s = lossy_scale();
    Vec3 v = rotation().inverse().rotate(world - position());
    // An axis scaled to nearly nothing has no inverse; it yields 0 and not an infinity that would
    // spread into positions.
    auto safe = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : 0.0f; };
    return {safe(v.x, s.x), safe(v.y, s.y), safe(v.z, s.z)};
}
// Stores a world position as the local one the parent's transform would map back to it.
// set_rotation does the same for rotations.
void GameObject::set_position(Vec3 p) { set_local_position(parent_ ? parent_->inverse_transform_point(p) : p); }
void GameObject::set_rotation(Quat q) { set_local_rotation(parent_ ? parent_->rotation().inverse() * q : q); }
void GameObject::look_at(Vec3 target, Vec3 world_up) { set_rotation(Quat::look_rotation(target - position(), world_up)); }

void GameObject::set_parent(GameObject* p, bool keep) { engine::World::current().set_parent(*this, p, keep); }
// A root object counts among the roots of its own scene, so the index has the same meaning as in
// set_sibling_index.
int GameObject::sibling_index() const {
    const auto& list = parent_ ? parent_->children_ : engine::World::current().scene(scene_).roots;
    auto it = std::find(list.begin(), list.end(), this);
    return static_cast<int>(it - list.begin());
}
void GameObject::set_sibling_index(int i) { engine::World::current().set_sibling_index(*this, i); }

// The path is relative and has no leading slash, as in "Panel/Title". An empty path gives the
// object itself, and inactive children are found too.
GameObject* GameObject::find_child(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty() && at) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        // Takes the first child of that name and does not come back to try a namesake: if only the
        // second "Panel" has a "Title", the search for "Panel/Title" gives nullptr.
        const GameObject* next = nullptr;
        for (GameObject* c : at->children_)
            if (c->name_ == part) {
                next = c;
                break;
            }
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(at);
}

// Starts with a slash, as in "/Canvas/Panel", which is the form World::find_path expects.
std::string GameObject::path() const {
    std::string p = parent_ ? parent_->path() : std::string();
    return p + "/" + name_;
}

// Gives the first match in the order the components were added; asking for a base type also finds
// types derived from it.
Component* GameObject::get_component(const TypeInfo& type) const {
    for (Component* c : components_)
        if (type_is(c->type(), type)) return c;
    return nullptr;
}
Component* GameObject::add_component(const TypeInfo& type) { return engine::World::current().add_component(*this, type); }

void Component::set_enabled(bool on) { engine::World::current().set_enabled(*this, on); }
// An object being destroyed counts as inactive even while its hooks still run.
bool Component::is_active_and_enabled() const { return enabled_ && owner_->active_in_hierarchy() && !owner_->destroying_; }
RoutineId Component::start_routine(Routine r) { return engine::World::current().start_routine(*this, std::move(r)); }
void Component::stop_routine(RoutineId id) { engine::World::current().stop_routine(id); }
void Component::stop_all_routines() { engine::World::current().stop_routines_of(*this); }
void Component::invoke(std::string_view op, float delay) { engine::World::current().invoke(*this, op, to_ticks(delay)); }
void Component::cancel_invoke(std::string_view op) { engine::World::current().cancel_invoke(*this, op); }
bool Component::is_invoking(std::string_view op) const { return engine::World::current().is_invoking(*this, op); }

namespace scene {
using engine::World;
std::vector<GameObject*> find_with_tag(std::string_view tag) { return World::current().find_with_tag(tag); }
GameObject* find_one_with_tag(std::string_view tag) { return World::current().find_one_with_tag(tag); }
GameObject* find(std::string_view path) { return World::current().find_path(path); }
GameObject* create(std::string name) {
    World& w = World::current();
    GameObject* o = w.create_object(std::move(name), w.active_scene());
    return o;
}
GameObject* instantiate(const GameObject& original, Vec3 position, Quat rotation) {
    return World::current().instantiate(original, &position, &rotation);
}
GameObject* instantiate(const GameObject& original) { return World::current().instantiate(original, nullptr, nullptr); }
// A delay of zero, below zero or NaN means the next flush_destroys, not this instant: the object
// stays usable until then.
void destroy(GameObject* obj, float delay) {
    if (obj) World::current().destroy(*obj, delay > 0 ? to_ticks(delay) : 0);
}
void dont_destroy_on_load(GameObject* obj) {
    if (obj) World::current().dont_destroy_on_load(*obj);
}
void load(std::string_view name) { World::current().request_load(std::string(name)); }
const std::string& active_name() { return World::current().active_scene_name(); }
}  // namespace scene

namespace engine {

// ---- Pool -------------------------------------------------------------------------------------

Pool::~Pool() {
    // `used` counts slots handed out at some time, including ones freed since, so the live bit
    // decides which hold an object to destroy. The cast relies on the Component base lying at the
    // start of each pooled type.
    for (auto& ch : chunks_) {
        for (size_t i = 0; i < ch.used; ++i)
            if (ch.state[i] & detail::kStateLive) reinterpret_cast<Component*>(ch.mem + i * type_.pool.size)->~Component();
        ::operator delete(ch.mem, std::align_val_t(type_.pool.align));
    }
}

Component* Pool::create(uint8_t*& state) {
    uint32_t ci, ii;
    // Freed slots are filled before a new one is taken, so memory order is not creation order;
    // searches that need creation order sort by the owner's sequence_.
    if (!free_.empty()) {
        std::tie(ci, ii) = free_.back();
        free_.pop_back();
    } else {
        // Chunks have a fixed size and are added whole. Growing one in place would move its
        // components, and the handle table and the owners point straight at them.
        if (chunks_.empty() || chunks_.back().used == kChunk) {
            Chunk ch;
            ch.mem = static_cast<std::byte*>(::operator new(type_.pool.size * kChunk, std::align_val_t(type_.pool.align)));
            ch.state = std::make_unique<uint8_t[]>(kChunk);
            chunks_.push_back(std::move(ch));
        }
        ci = static_cast<uint32_t>(chunks_.size() - 1);
        ii = static_cast<uint32_t>(chunks_.back().used++);
    }
    Chunk& ch = chunks_[ci];
    Component* c = type_.pool.construct(ch.mem + ii * type_.pool.size);
    // Live but not yet running: set_running adds the second bit once the component has started and
    // is enabled.
    ch.state[ii] = detail::kStateLive;
    // The component keeps this pointer for life. It stays good when chunks_ grows, because moving
    // a Chunk moves the unique_ptr and not the array behind it.
    state = &ch.state[ii];
    return c;
}

// Finds the chunk by address, then the slot by dividing the offset by the slot size. The state
// byte is zeroed so that a later pass or the pool's destructor takes the slot for empty.
void Pool::destroy(Component* c, uint8_t* state) {
    auto* mem = reinterpret_cast<std::byte*>(c);
    for (uint32_t ci = 0; ci < chunks_.size(); ++ci) {
        Chunk& ch = chunks_[ci];
        if (mem >= ch.mem && mem < ch.mem + type_.pool.size * kChunk) {
            c->~Component();
            *state = 0;
            free_.push_back({ci, static_cast<uint32_t>((mem - ch.mem) / type_.pool.size)});
            return;
        }
    }
    assert(false && "component not in its pool");
}

void Pool::run(void (*fn)(std::byte*, const uint8_t*, size_t)) {
    // Index loop: a chunk added during the pass (instantiate in update) holds only components that
    // have not started, so they are not run; its state bytes read zero for now.
    for (size_t i = 0; i < chunks_.size(); ++i) fn(chunks_[i].mem, chunks_[i].state.get(), chunks_[i].used);
}

// ---- World ------------------------------------------------------------------------------------

World::World() {
    // Fresh slots start at a generation no earlier world used, so a handle kept across worlds (a
    // class-wide field, in tests) reads empty instead of hitting a stranger.
    static uint32_t worlds = 0;
    // The first world starts its slots at 65537 and the second at 131073, so a slot can be freed
    // 65,535 times before its generation reaches the next world's range.
    base_generation_ = (++worlds << 16) | 1;
    g_world = this;
    detail::g_handles = &handles;
    // Objects in a live scene take part in the game. Templates is not live, so what is created
    // there stays inactive and its hooks are not called.
    scenes_[static_cast<int>(SceneId::Persistent)] = SceneData{static_cast<int>(SceneId::Persistent), "DontDestroyOnLoad", true, {}};
    scenes_[static_cast<int>(SceneId::Templates)] = SceneData{static_cast<int>(SceneId::Templates), "Templates", false, {}};
    active_scene_ = new_scene_id();
    scenes_[active_scene_] = SceneData{active_scene_, "", true, {}};
    // One sixtieth of a second, 11,760,000 ticks, stands in until the first advance_time, so code
    // that divides by the frame delta before then does not meet zero.
    frame_real_step = frame_game_step = kTicksPerSecond / 60;
    ::gs::time::detail::g_frame_delta = static_cast<float>(to_seconds(frame_game_step));
}

World::~World() {
    // Scenes go down without callbacks into game code that may already be half torn down: only
    // routines are ended (their frames hold captured state) and memory is released.
    for (auto& slot : routines_)
        if (slot.h) slot.h.destroy();
    routines_.clear();
    // The lists are emptied before the pools go, so no object is left holding pointers into freed
    // pool memory when the objects themselves are released.
    for (auto& o : objects_)
        if (o) o->components_.clear();
    pools_.clear();
    objects_.clear();
    // A newer world may already have taken over the globals; in that case they are left to it.
    if (g_world == this) {
        g_world = nullptr;
        detail::g_handles = nullptr;
    }
}

World& World::current() {
    assert(g_world && "no engine running");
    return *g_world;
}
World* World::current_or_null() { return g_world; }

// A reused slot keeps its generation, which free_object raised, so handles to the former occupant
// no longer match. Only a new slot starts from base_generation_.
uint32_t World::alloc_slot(std::vector<detail::Slot>& table, std::vector<uint32_t>& free, void* p) {
    uint32_t idx;
    if (!free.empty()) {
        idx = free.back();
        free.pop_back();
    } else {
        idx = static_cast<uint32_t>(table.size());
        table.push_back({nullptr, base_generation_});
    }
    table[idx].ptr = p;
    return idx;
}

// Pools are made on first use and sit behind unique_ptr, so the returned reference stays good when
// pools_ grows.
Pool& World::pool_for(const TypeInfo& type) {
    if (pools_.size() <= type.index) pools_.resize(type.index + 1);
    auto& p = pools_[type.index];
    if (!p) p = std::make_unique<Pool>(type);
    return *p;
}

SceneData& World::scene(int id) { return scenes_.at(id); }
const std::string& World::active_scene_name() const { return scenes_.at(active_scene_).name; }

// With a parent given, scene_id is ignored and the object joins the parent's scene. The new object
// is active at once if its parent, or for a root its scene, is.
GameObject* World::create_object(std::string name, int scene_id, GameObject* parent) {
    auto obj = std::unique_ptr<GameObject>(new GameObject());
    GameObject* o = obj.get();
    o->name_ = std::move(name);
    o->scene_ = parent ? parent->scene_ : scene_id;
    // Numbers objects in creation order. Tag lists and searches by type sort on it, and it does
    // not change when an object moves or a slot is reused.
    o->sequence_ = next_sequence_++;
    uint32_t idx = alloc_slot(handles.objects, free_objects_, o);
    o->handle_ = {idx, handles.objects[idx].generation};
    // objects_ runs parallel to handles.objects, so one index serves both; free_object relies on
    // that.
    if (objects_.size() <= idx) objects_.resize(idx + 1);
    objects_[idx] = std::move(obj);
    ++live_objects_;
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    } else {
        scene(o->scene_).roots.push_back(o);
    }
    bool parent_active = parent ? parent->active_in_hierarchy_ : scene(o->scene_).live;
    o->active_in_hierarchy_ = o->active_self_ && parent_active;
    return o;
}

Component* World::add_component(GameObject& obj, const TypeInfo& type) {
    Pool& pool = pool_for(type);
    uint8_t* state = nullptr;
    Component* c = pool.create(state);
    c->owner_ = &obj;
    c->type_ = &type;
    c->state_ = state;
    uint32_t idx = alloc_slot(handles.components, free_components_, c);
    c->handle_ = {idx, handles.components[idx].generation};
    // Listed before the sync, so its own awake can already find it through get_component.
    obj.components_.push_back(c);
    // On an active object awake and on_enable run before this returns, while start waits for
    // run_starts. On an inactive one the hooks wait until it is activated.
    if (obj.active_in_hierarchy_) sync_component(*c);
    return c;
}

void World::set_running(Component& c) {
    // Updates need start to have come first and on_enable to be in force; the byte is rebuilt here
    // whenever one of these may have changed.
    bool run = c.started_ && c.enable_sent_ && !c.owner_->destroying_;
    *c.state_ = static_cast<uint8_t>(detail::kStateLive | (run ? detail::kStateRunning : 0));
}

// Brings one component's callbacks in line with its object's state. Re-reads the state after every
// callback, because a callback may switch the very object it runs on.
void World::sync_component(Component& c) {
    GameObject& o = *c.owner_;
    bool active = o.active_in_hierarchy_ && !o.destroying_;
    // Runs once in a component's life, at the first activation of its object, even if the
    // component itself is disabled.
    if (active && !c.awoken_) {
        c.awoken_ = true;
        guarded(&c, "awake", [&] { c.awake(); });
        active = o.active_in_hierarchy_ && !o.destroying_;
    }
    bool run = active && c.enabled_;
    if (run && !c.enable_sent_) {
        // The flag is set before the hook, so a nested sync caused by the hook does not send
        // on_enable a second time. The off branch does the same for on_disable.
        c.enable_sent_ = true;
        guarded(&c, "on_enable", [&] { c.on_enable(); });
        // start is owed once. start_queued_ keeps a component that is switched off and on again
        // before the next run_starts from being queued twice.
        if (!c.started_ && !c.start_queued_) {
            c.start_queued_ = true;
            pending_starts_.push_back(Ref<Component>(&c));
        }
    } else if (!run && c.enable_sent_) {
        c.enable_sent_ = false;
        guarded(&c, "on_disable", [&] { c.on_disable(); });
    }
    // Routines end when the object goes inactive, not when only the component is disabled.
    if (!(o.active_in_hierarchy_ && !o.destroying_)) stop_routines_of(c);
    set_running(c);
}

// Only sets flags and calls no hooks, so the whole subtree is consistent before the first hook
// looks at it. Parents enter `changed` before their children, and so wake first.
void World::collect_changes(GameObject& obj, bool parent_active, std::vector<GameObject*>& changed) {
    bool now = obj.active_self_ && parent_active && !obj.destroying_;
    if (now != obj.active_in_hierarchy_) {
        obj.active_in_hierarchy_ = now;
        changed.push_back(&obj);
    }
    for (GameObject* ch : obj.children_) collect_changes(*ch, now, changed);
}

void World::refresh(GameObject& root) {
    bool parent_active = root.parent_ ? root.parent_->active_in_hierarchy_ : scene(root.scene_).live;
    std::vector<GameObject*> changed;
    collect_changes(root, parent_active, changed);
    // Handles and not pointers, because a hook called in the loop below may lead to a later
    // component being freed.
    std::vector<Ref<Component>> comps;
    for (GameObject* o : changed)
        for (Component* c : o->components_) comps.emplace_back(c);
    for (auto& r : comps)
        if (Component* c = r.get()) sync_component(*c);
}

void World::set_active(GameObject& obj, bool on) {
    // Compares the object's own switch, not the effective state. Under an inactive parent the
    // switch is stored, refresh finds no change and no hook runs until the parent is activated.
    if (obj.active_self_ == on) return;
    obj.active_self_ = on;
    refresh(obj);
}

void World::set_enabled(Component& c, bool on) {
    if (c.enabled_ == on) return;
    c.enabled_ = on;
    // On an inactive object only the flag is kept; the sync at activation reads it.
    if (c.owner_->active_in_hierarchy_) sync_component(c);
}

void World::make_live(int id) {
    // Every object of the scene turns active before the first awake runs, so an awake that looks
    // for other objects (by tag, by type) finds the whole scene.
    SceneData& s = scene(id);
    // Set before the hooks run, so objects that an awake creates in this scene start out active.
    s.live = true;
    std::vector<GameObject*> changed;
    for (GameObject* root : s.roots) collect_changes(*root, true, changed);
    std::vector<Ref<Component>> comps;
    for (GameObject* o : changed)
        for (Component* c : o->components_) comps.emplace_back(c);
    for (auto& r : comps)
        if (Component* c = r.get()) sync_component(*c);
}

// Leaves the object in no list at all. The caller has to put it under a parent or into a scene's
// roots, or free it.
void World::detach(GameObject& obj) {
    auto& list = obj.parent_ ? obj.parent_->children_ : scene(obj.scene_).roots;
    list.erase(std::remove(list.begin(), list.end(), &obj), list.end());
    obj.parent_ = nullptr;
}

// Despite the name it applies the callable `self` to each object of the tree, parent first.
// destroy_now uses it to set destroying_ and ignores the id.
static void set_scene_recursive(GameObject& o, int id, auto& self) {
    self(o, id);
    for (GameObject* c : o.children()) set_scene_recursive(*c, id, self);
}

void World::set_parent(GameObject& obj, GameObject* p, bool keep_world) {
    if (p == obj.parent_) return;
    // Walks up from the new parent. Meeting the object on the way, or at the first step when it is
    // given as its own parent, would close a loop that the recursive walks could not leave.
    for (GameObject* a = p; a; a = a->parent_)
        if (a == &obj) {
            log::error("Cannot make ", obj.path(), " a child of its own descendant");
            return;
        }
    // Read before detach, since all three are worked out through the old parent.
    Vec3 wp = obj.position();
    Quat wr = obj.rotation();
    Vec3 ws = obj.lossy_scale();
    detach(obj);
    if (p) {
        obj.parent_ = p;
        p->children_.push_back(&obj);
        if (p->scene_ != obj.scene_) {
            auto assign = [](GameObject& o, int id) { o.scene_ = id; };
            set_scene_recursive(obj, p->scene_, assign);
        }
    } else {
        // An object that loses its parent stays in the scene it is in and becomes one of its
        // roots.
        scene(obj.scene_).roots.push_back(&obj);
    }
    if (keep_world) {
        obj.set_position(wp);
        obj.set_rotation(wr);
        // Divides the old world scale by the new parent's: 2 under a parent of 4 becomes 0.5.
        // Where the parent's scale is nearly zero the world scale is kept as the local one.
        Vec3 ps = p ? p->lossy_scale() : Vec3{1, 1, 1};
        auto safe = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
        obj.local_scale_ = {safe(ws.x, ps.x), safe(ws.y, ps.y), safe(ws.z, ps.z)};
    }
    mark_moved(obj);
    // The new parent may be active where the old one was not, or the reverse; this sends the
    // enable and disable hooks that follow from it.
    refresh(obj);
}

// Hands over the objects reported as moved and empties the list. Objects destroyed since then drop
// out, because their handles read empty.
std::vector<GameObject*> World::take_moved() {
    std::vector<GameObject*> out;
    out.reserve(moved_objects_.size());
    for (auto& r : moved_objects_)
        if (GameObject* o = r.get()) {
            o->moved_ = false;
            out.push_back(o);
        }
    moved_objects_.clear();
    return out;
}

// Writes a world pose straight into the local fields without mark_moved, so the change does not
// come back out of take_moved.
void World::set_pose_quietly(GameObject& o, Vec3 position, Quat rotation) {
    o.local_position_ = o.parent_ ? o.parent_->inverse_transform_point(position) : position;
    o.local_rotation_ = o.parent_ ? o.parent_->rotation().inverse() * rotation : rotation;
}

void World::set_sibling_index(GameObject& obj, int index) {
    auto& list = obj.parent_ ? obj.parent_->children_ : scene(obj.scene_).roots;
    // Taken out first, so the index counts the others only: moving A to 1 in A, B, C gives B, A,
    // C. Indices out of range go to the nearer end, and for UI objects the last sibling is drawn
    // on top.
    list.erase(std::remove(list.begin(), list.end(), &obj), list.end());
    int i = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + i, &obj);
}

// ---- tags -------------------------------------------------------------------------------------

void World::index_tag(GameObject& obj) {
    if (obj.tag_id_ == 0) return;  // "Untagged" is not indexed: it is what most objects carry
    // The members are kept sorted by sequence_, so tag searches answer in creation order without
    // sorting, and unindex_tag can find an object by binary search.
    auto& m = tag_members_[obj.tag_id_];
    auto it = std::lower_bound(m.begin(), m.end(), &obj,
                               [](const GameObject* a, const GameObject* b) { return a->sequence_ < b->sequence_; });
    m.insert(it, &obj);
}
void World::unindex_tag(GameObject& obj) {
    if (obj.tag_id_ == 0) return;
    auto& m = tag_members_[obj.tag_id_];
    auto it = std::lower_bound(m.begin(), m.end(), &obj,
                               [](const GameObject* a, const GameObject* b) { return a->sequence_ < b->sequence_; });
    if (it != m.end() && *it == &obj) m.erase(it);
}

void World::set_tag(GameObject& obj, std::string_view tag) {
    auto it = tag_ids_.find(std::string(tag));
    uint32_t id;
    if (it == tag_ids_.end()) {
        id = static_cast<uint32_t>(tag_names_.size());
        // The id of a new tag is its index in both tag_names_ and tag_members_, so the two have to
        // grow together.
        tag_names_.emplace_back(tag);
        tag_ids_.emplace(std::string(tag), id);
        tag_members_.emplace_back();
    } else {
        id = it->second;
    }
    if (id == obj.tag_id_) return;
    // Must come before the id changes, because unindex_tag looks in the list of the tag the object
    // carries now.
    unindex_tag(obj);
    obj.tag_id_ = id;
    index_tag(obj);
}

std::vector<GameObject*> World::find_with_tag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto it = tag_ids_.find(std::string(tag));
    if (it == tag_ids_.end()) return out;
    // Untagged objects have no list, so this scans them all. The result comes in slot order, which
    // reuse can make differ from creation order.
    if (it->second == 0) {
        for (auto& o : objects_)
            if (o && o->tag_id_ == 0 && o->active_in_hierarchy_) out.push_back(o.get());
        return out;
    }
    for (GameObject* o : tag_members_[it->second])
        if (o->active_in_hierarchy_) out.push_back(o);
    return out;
}

GameObject* World::find_one_with_tag(std::string_view tag) const {
    auto it = tag_ids_.find(std::string(tag));
    // Asking for one untagged object gives nullptr, although find_with_tag does list them.
    if (it == tag_ids_.end() || it->second == 0) return nullptr;
    for (GameObject* o : tag_members_[it->second])
        if (o->active_in_hierarchy_) return o;
    return nullptr;
}

// Needs a leading slash. Roots that share a name are tried in turn until one holds the rest of the
// path, while find_child below them settles for the first match at each level.
GameObject* World::find_path_in(const std::vector<GameObject*>& roots, std::string_view path) const {
    if (path.empty() || path[0] != '/') return nullptr;
    path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view root = path.substr(0, slash);
    for (GameObject* r : roots) {
        if (r->name_ != root) continue;
        if (slash == std::string_view::npos) return r;
        if (GameObject* f = r->find_child(path.substr(slash + 1))) return f;
    }
    return nullptr;
}

// The active scene is searched before the persistent one, so an object in it hides a surviving one
// with the same path.
GameObject* World::find_path(std::string_view path) const {
    if (GameObject* o = find_path_in(scenes_.at(active_scene_).roots, path)) return o;
    return find_path_in(scenes_.at(static_cast<int>(SceneId::Persistent)).roots, path);
}

// Gives the match on the oldest object, after visiting the pool of each type that is or derives
// from `type`. It scans on each call, so hot code should keep the result.
Component* World::first_active(const TypeInfo& type) {
    Component* best = nullptr;
    for (const TypeInfo* t : detail::all_types()) {
        if (!type_is(*t, type) || pools_.size() <= t->index || !pools_[t->index]) continue;
        pools_[t->index]->for_each_live([&](Component* c) {
            if (c->enabled_ && c->owner_->active_in_hierarchy_ && (!best || c->owner_->sequence_ < best->owner_->sequence_))
                best = c;
        });
    }
    return best;
}

std::vector<Component*> World::all_active(const TypeInfo& type) {
    std::vector<Component*> out;
    for (const TypeInfo* t : detail::all_types()) {
        if (!type_is(*t, type) || pools_.size() <= t->index || !pools_[t->index]) continue;
        pools_[t->index]->for_each_live([&](Component* c) {
            if (c->enabled_ && c->owner_->active_in_hierarchy_) out.push_back(c);
        });
    }
    // Pools are visited type by type, so creation order has to be restored here. Components of one
    // object compare equal and may come out in either order.
    std::sort(out.begin(), out.end(), [](Component* a, Component* b) { return a->owner_->sequence_ < b->owner_->sequence_; });
    return out;
}

// ---- instantiate ------------------------------------------------------------------------------

namespace {
// Leads from the handle of each original to the handle of its copy. The key packs the index into
// the upper 32 bits and the generation into the lower.
struct CloneMap {
    std::unordered_map<uint64_t, HandleId> objects, components;
    static uint64_t key(HandleId h) { return (uint64_t(h.index) << 32) | h.generation; }
};

// References into the copied tree are turned to the copies; those that point outside it keep their
// target. Lists are rebuilt element by element, nested ones included.
Value remap(const Value& v, const CloneMap& m) {
    if (auto r = v.as<Ref<GameObject>>()) {
        auto it = m.objects.find(CloneMap::key(r->id()));
        return it == m.objects.end() ? v : Value(detail::HandleAccess::make<GameObject>(it->second));
    }
    if (auto r = v.as<Ref<Component>>()) {
        auto it = m.components.find(CloneMap::key(r->id()));
        return it == m.components.end() ? v : Value(detail::HandleAccess::make<Component>(it->second));
    }
    if (auto l = v.as<ValueList>()) {
        ValueList out;
        out.reserve(l->size());
        for (const Value& e : *l) out.push_back(remap(e, m));
        return out;
    }
    return v;
}
}  // namespace

GameObject* World::instantiate(const GameObject& original, const Vec3* pos, const Quat* rot) {
    CloneMap map;
    std::vector<std::pair<const Component*, Component*>> pairs;
    // Build the copy inside a scene that is not live, so no callback runs before every reference in
    // it points into the copy.
    int staging = new_scene_id();
    add_scene(staging, "", false);
    auto copy_tree = [&](auto& self, const GameObject& src, GameObject* parent) -> GameObject* {
        GameObject* o = create_object(src.name_, staging, parent);
        o->layer_ = src.layer_;
        o->active_self_ = src.active_self_;
        o->local_position_ = src.local_position_;
        o->local_rotation_ = src.local_rotation_;
        o->local_scale_ = src.local_scale_;
        // The id is copied directly, so the object has to be entered in the tag's list by hand.
        if (src.tag_id_) {
            o->tag_id_ = src.tag_id_;
            index_tag(*o);
        }
        map.objects[CloneMap::key(src.handle_)] = o->handle_;
        for (const Component* c : src.components_) {
            // The staging scene is not live, so the object is inactive and add_component calls no
            // hook. That leaves time to copy the fields first.
            Component* n = add_component(*o, *c->type_);
            n->enabled_ = c->enabled_;
            map.components[CloneMap::key(c->handle_)] = n->handle_;
            pairs.emplace_back(c, n);
        }
        for (const GameObject* ch : src.children_) self(self, *ch, o);
        return o;
    };
    GameObject* root = copy_tree(copy_tree, original, nullptr);
    // A second pass after the whole tree exists, because a field may refer to an object that is
    // copied later than the one holding it. Fields of base types are copied too.
    for (auto& [src, dst] : pairs) {
        for (const TypeInfo* t = src->type_; t; t = t->base())
            for (const FieldInfo& f : t->fields)
                if (f.settable && !f.is_static) f.set(dst, remap(f.get(src), map));
    }
    if (pos || rot) {
        root->local_position_ = pos ? *pos : original.position();
        root->local_rotation_ = rot ? *rot : original.rotation();
    } else {
        // The copy has no parent, so it takes the original's world pose as its local one. Its
        // scale is the original's local scale.
        root->local_position_ = original.position();
        root->local_rotation_ = original.rotation();
    }
    // Move the copy into the active scene and wake it.
    move_root_to_scene(*root, active_scene_);
    remove_scene(staging);
    // Here awake and on_enable run, with references and pose in place; start follows at the next
    // run_starts.
    refresh(*root);
    return root;
}

// ---- destroy ----------------------------------------------------------------------------------

void World::destroy(GameObject& obj, Ticks delay) {
    // The delay counts in game time, so a time scale of 0 holds it up.
    if (delay > 0) delayed_destroys_.emplace(game_ticks + delay, Ref<GameObject>(&obj));
    else destroy_queue_.emplace_back(&obj);
}

void World::destroy_tree(GameObject& obj) {
    // Children first, so a parent's on_destroy still finds itself whole while its children go.
    auto children = obj.children_;
    for (GameObject* c : children) destroy_tree(*c);
    auto comps = obj.components_;
    for (Component* c : comps) {
        if (c->enable_sent_) {
            c->enable_sent_ = false;
            guarded(c, "on_disable", [&] { c->on_disable(); });
        }
        // A component that was never awake, for example on an object that stayed inactive, gets no
        // on_destroy.
        if (c->awoken_) guarded(c, "on_destroy", [&] { c->on_destroy(); });
        stop_routines_of(*c);
    }
}

// Releases memory and calls no hooks; destroy_tree has to have run first.
void World::free_object(GameObject& obj) {
    auto children = obj.children_;
    for (GameObject* c : children) free_object(*c);
    for (Component* c : obj.components_) {
        // Has to come before the component's memory goes, because each routine slot holds a plain
        // pointer to its owner.
        stop_routines_of(*c);
        auto& slot = handles.components[c->handle_.index];
        slot.ptr = nullptr;
        // Raising the generation is what makes outstanding handles read empty, even after the slot
        // is given to another component.
        ++slot.generation;
        free_components_.push_back(c->handle_.index);
        pool_for(*c->type_).destroy(c, c->state_);
    }
    obj.components_.clear();
    // Still needs the object's tag and sequence number, so it has to come before the reset at the
    // end, which frees the object.
    unindex_tag(obj);
    auto& slot = handles.objects[obj.handle_.index];
    slot.ptr = nullptr;
    ++slot.generation;
    free_objects_.push_back(obj.handle_.index);
    --live_objects_;
    objects_[obj.handle_.index].reset();
}

void World::destroy_now(GameObject& obj) {
    // Stops a nested call: a hook of this tree may lead back here for the same object.
    if (obj.destroying_) return;
    auto mark = [](GameObject& o, int) { o.destroying_ = true; };
    // The whole tree is marked before the first hook, so no hook sees a half-marked tree and
    // start_routine refuses new routines on it.
    set_scene_recursive(obj, 0, mark);
    // Going objects are inactive from here on, so their on_disable and on_destroy see them so.
    std::vector<GameObject*> changed;
    collect_changes(obj, false, changed);
    Ref<GameObject> ref(&obj);
    destroy_tree(obj);
    // Looked up again, since the hooks just run may have led to the object being freed already.
    if (GameObject* o = ref.get()) {
        detach(*o);
        free_object(*o);
    }
}

void World::flush_destroys() {
    while (!delayed_destroys_.empty() && delayed_destroys_.begin()->first <= game_ticks) {
        destroy_queue_.push_back(delayed_destroys_.begin()->second);
        delayed_destroys_.erase(delayed_destroys_.begin());
    }
    // on_destroy may destroy more; loop until nothing is left.
    while (!destroy_queue_.empty()) {
        // Taken out of the queue first, so destroys asked for by hooks go into a fresh one and are
        // handled by the next round. An object queued twice is skipped the second time, as its
        // handle reads empty by then.
        auto batch = std::move(destroy_queue_);
        destroy_queue_.clear();
        for (auto& r : batch)
            if (GameObject* o = r.get()) destroy_now(*o);
    }
}

void World::clear_scene(int id) {
    auto roots = scene(id).roots;
    // Handles, because the hooks of one root may lead to another root being freed. The scene is
    // cleared at once, without the destroy queue.
    std::vector<Ref<GameObject>> refs(roots.begin(), roots.end());
    for (auto& r : refs)
        if (GameObject* o = r.get()) destroy_now(*o);
}

void World::move_root_to_scene(GameObject& root, int id) {
    detach(root);
    auto assign = [](GameObject& o, int sid) { o.scene_ = sid; };
    set_scene_recursive(root, id, assign);
    scene(id).roots.push_back(&root);
}

void World::dont_destroy_on_load(GameObject& obj) {
    GameObject* root = &obj;
    // Only a whole tree can change scenes here, so a child is refused with a warning and stays
    // where it is.
    if (obj.parent_) {
        log::warning("Only top-level objects survive scene loads: ", obj.path());
        return;
    }
    if (root->scene_ == static_cast<int>(SceneId::Persistent)) return;
    detach(*root);
    auto assign = [](GameObject& o, int id) { o.scene_ = id; };
    set_scene_recursive(*root, static_cast<int>(SceneId::Persistent), assign);
    scene(static_cast<int>(SceneId::Persistent)).roots.push_back(root);
}

void World::switch_to(int built, std::string name) {
    int old = active_scene_;
    // The old scene goes down completely, hooks included, before the new one becomes active, so an
    // awake in the new scene does not find objects of the old one.
    clear_scene(old);
    scenes_.erase(old);
    active_scene_ = built;
    scene(built).name = std::move(name);
    make_live(built);
}

// ---- per-frame calls --------------------------------------------------------------------------

void World::run_starts() {
    // Taken out first, so components that a start creates are started by the next call and not by
    // this one.
    auto batch = std::move(pending_starts_);
    pending_starts_.clear();
    for (auto& r : batch) {
        Component* c = r.get();
        if (!c) continue;
        // Cleared before the test below, so a component that is disabled right now can be queued
        // again when it is enabled.
        c->start_queued_ = false;
        if (c->started_ || !c->enable_sent_) continue;  // re-queued when enabled again
        c->started_ = true;
        guarded(c, "start", [&] { c->start(); });
        // From here on the update passes include the component, so its first update comes after
        // its start.
        set_running(*c);
    }
}

// Runs type by type in registration order, not object by object. It loops by index because an
// update that adds the first component of a type makes pools_ grow.
void World::run_updates() {
    for (size_t i = 0; i < pools_.size(); ++i)
        if (pools_[i] && pools_[i]->type().pool.update) pools_[i]->run(pools_[i]->type().pool.update);
}
void World::run_late_updates() {
    for (size_t i = 0; i < pools_.size(); ++i)
        if (pools_[i] && pools_[i]->type().pool.late_update) pools_[i]->run(pools_[i]->type().pool.late_update);
}
void World::run_fixed_updates() {
    for (size_t i = 0; i < pools_.size(); ++i)
        if (pools_[i] && pools_[i]->type().pool.fixed_update) pools_[i]->run(pools_[i]->type().pool.fixed_update);
}

void World::advance_time(Ticks step) {
    ++frame;
    frame_real_step = step;
    real_ticks += step;
    // At scale 0.5 a step of 11,760,000 ticks moves the game clock by 5,880,000 and the real clock
    // by the full step. Scale 1 skips the floating-point path and stays exact.
    Ticks g = time_scale == 1.0f ? step : static_cast<Ticks>(std::llround(static_cast<double>(step) * time_scale));
    frame_game_step = g;
    ::gs::time::detail::g_frame_delta = static_cast<float>(to_seconds(g));
    game_ticks += g;
    fixed_accumulator += g;
}

// ---- routines ---------------------------------------------------------------------------------

RoutineId World::start_routine(Component& owner, Routine r) {
    // Takes the frame over from the Routine. From here on this function must either store the
    // handle or destroy it, as the refusal below does.
    Routine::Handle h = r.release();
    if (!h) return {};
    if (!owner.owner_->active_in_hierarchy_ || owner.owner_->destroying_) {
        log::warning("Timed routine not started: ", owner.game_object().path(), " is inactive");
        h.destroy();
        return {};
    }
    uint32_t slot;
    if (!free_routines_.empty()) {
        slot = free_routines_.back();
        free_routines_.pop_back();
    } else {
        slot = static_cast<uint32_t>(routines_.size());
        routines_.push_back({});
    }
    RoutineSlot& s = routines_[slot];
    s.h = h;
    s.owner = &owner;
    s.kill = false;
    h.promise().routine_slot = slot;
    ++live_routines_;
    RoutineId id{slot, s.generation};
    owner.routines_.push_back(id);
    // Runs the routine up to its first wait before returning. One that never waits is finished by
    // then, and the id returned is already out of date, which stop_routine ignores.
    resume(slot, s.generation);
    return id;
}

void World::resume(uint32_t slot, uint32_t gen) {
    if (!slot_valid(slot, gen)) return;
    // Routines can start others from inside, so the outer one is remembered and restored.
    uint32_t outer = current_routine_;
    current_routine_ = slot;
    routines_[slot].running = true;
    routines_[slot].h.resume();
    current_routine_ = outer;
    RoutineSlot& s = routines_[slot];  // the vector may have grown during resume
    s.running = false;
    if (s.h.done() || s.kill) finish_routine(slot);
}

void World::finish_routine(uint32_t slot) {
    RoutineSlot& s = routines_[slot];
    if (!s.h) return;
    if (s.running) {  // stopped from inside itself: it is destroyed when it suspends
        s.kill = true;
        return;
    }
    Routine::Handle h = s.h;
    Component* owner = s.owner;
    // The slot is cleared, its generation raised and the owner's list updated before the frame is
    // destroyed, because destructors in the frame may call back into the world and must find the
    // slot free.
    uint32_t gen = s.generation;
    s.h = {};
    s.owner = nullptr;
    ++s.generation;
    free_routines_.push_back(slot);
    --live_routines_;
    if (owner) {
        auto& list = owner->routines_;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].slot == slot && list[i].generation == gen) {
                list[i] = list.back();
                list.pop_back();
                break;
            }
    }
    h.destroy();
}

void World::stop_routine(RoutineId id) {
    if (slot_valid(id.slot, id.generation)) finish_routine(id.slot);
}

void World::stop_routines_of(Component& c) {
    // Copied, since finish_routine takes each entry out of the component's list.
    auto list = c.routines_;
    for (RoutineId id : list) stop_routine(id);
}

void World::schedule(detail::RoutinePromiseBase& p) {
    uint32_t slot = p.routine_slot;
    // Slot 0 means that the promise belongs to no started routine.
    if (slot == 0 || slot >= routines_.size()) return;
    uint32_t gen = routines_[slot].generation;
    switch (p.wait) {
        case detail::WaitKind::Scaled:
        {
            Timed t{game_ticks + std::max<Ticks>(p.wait_ticks, 0), wait_seq_++, slot, gen, frame};
            // Distant waits are kept out of the heap to keep it small. With the clock in block 5,
            // waits due in block 5 or 6 go to the heap; one in block 7 is parked under 7 until the
            // clock enters block 6.
            if ((t.due >> kFarShift) > (game_ticks >> kFarShift) + 1) {
                scaled_far_[t.due >> kFarShift].push_back(t);
            } else {
                scaled_heap_.push_back(t);
                std::push_heap(scaled_heap_.begin(), scaled_heap_.end(), std::greater<>{});
            }
        }
            break;
        case detail::WaitKind::Real:
            real_heap_.push_back({real_ticks + std::max<Ticks>(p.wait_ticks, 0), wait_seq_++, slot, gen, frame});
            std::push_heap(real_heap_.begin(), real_heap_.end(), std::greater<>{});
            break;
        case detail::WaitKind::NextFrame: next_frame_.push_back({slot, gen, frame}); break;
        case detail::WaitKind::EndOfFrame: end_of_frame_.push_back({slot, gen, frame}); break;
        case detail::WaitKind::Until: until_.push_back({slot, gen, frame}); break;
        case detail::WaitKind::None: break;
    }
}

void World::run_heap(std::vector<Timed>& heap, Ticks now) {
    // Pop everything due first, then resume: a routine that waits again lands back in the heap
    // and cannot run twice in one frame.
    std::vector<Timed>& due = due_batch_;
    std::vector<Timed>& held = held_batch_;
    due.clear();
    held.clear();
    while (!heap.empty() && heap.front().due <= now) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>{});
        Timed t = heap.back();
        heap.pop_back();
        // A routine stopped while it waited is not searched for in the heap; its entry is dropped
        // here, when it comes due.
        if (!slot_valid(t.slot, t.generation)) continue;
        (t.frame == frame ? held : due).push_back(t);
    }
    // Waits begun in this same frame go back unresumed, so even a wait of zero lasts until a later
    // frame.
    for (const Timed& t : held) {
        heap.push_back(t);
        std::push_heap(heap.begin(), heap.end(), std::greater<>{});
    }
    for (const Timed& t : due) resume(t.slot, t.generation);
}

void World::run_due_routines() {
    // Moves parked blocks into the heap one block ahead of the clock, before the heap is run, so
    // no wait is late.
    while (!scaled_far_.empty() && scaled_far_.begin()->first <= (game_ticks >> kFarShift) + 1) {
        for (const Timed& t : scaled_far_.begin()->second) {
            scaled_heap_.push_back(t);
            std::push_heap(scaled_heap_.begin(), scaled_heap_.end(), std::greater<>{});
        }
        scaled_far_.erase(scaled_far_.begin());
    }
    run_heap(scaled_heap_, game_ticks);
    run_heap(real_heap_, real_ticks);
    if (!next_frame_.empty()) {
        std::vector<Waiting>& batch = next_frame_batch_;
        // Swapped out, so routines that wait for the next frame again add to the fresh list and
        // not to the one being walked.
        batch.swap(next_frame_);
        for (const Waiting& w : batch) {
            if (w.frame == frame) next_frame_.push_back(w);
            else resume(w.slot, w.generation);
        }
        batch.clear();
    }
    if (!until_.empty()) {
        std::vector<Waiting> batch;
        batch.swap(until_);
        for (const Waiting& w : batch) {
            if (!slot_valid(w.slot, w.generation)) continue;
            bool ready = false;
            // A condition is not asked in the frame its wait began; a missing one counts as met.
            if (w.frame != frame) {
                auto& pr = routines_[w.slot].h.promise();
                try {
                    ready = !pr.until || pr.until();
                } catch (...) {
                    detail::report_callback_failure(routines_[w.slot].owner, "until");
                    // A condition that throws ends its routine, or it would throw again each
                    // frame.
                    finish_routine(w.slot);
                    continue;
                }
            }
            if (ready) resume(w.slot, w.generation);
            else until_.push_back(w);
        }
    }
    // Delayed calls: one pass over what is due now; calls scheduled by these calls wait a frame.
    std::vector<Invoke> due;
    // Ordered by due time, so the walk ends at the first call still ahead. The due ones are moved
    // out before they run, since they may add or cancel calls.
    for (auto it = invokes_.begin(); it != invokes_.end() && it->first <= game_ticks;) {
        if (it->second.frame == frame) {
            ++it;
            continue;
        }
        due.push_back(std::move(it->second));
        it = invokes_.erase(it);
    }
    // Runs even if the component is disabled by now; only a destroyed target is passed over.
    for (Invoke& inv : due)
        if (Component* c = inv.target.get()) call_operation(*c, inv.op);
}

void World::run_end_of_frame_routines() {
    std::vector<Waiting> batch;
    // There is no frame check here: whatever waits now resumes, and a routine that waits for the
    // end of the frame again is taken by the next call.
    batch.swap(end_of_frame_);
    for (const Waiting& w : batch) resume(w.slot, w.generation);
}

void World::invoke(Component& c, std::string_view op, Ticks delay) {
    // Checked now, so a misspelt name is logged where the call is made and not when it comes due.
    if (!c.type().op(op)) {
        log::error("Delayed call of unknown operation ", op, " on ", c.type().name);
        return;
    }
    invokes_.emplace(game_ticks + std::max<Ticks>(delay, 0), Invoke{Ref<Component>(&c), std::string(op), frame});
}

void World::cancel_invoke(Component& c, std::string_view op) {
    Ref<Component> r(&c);
    for (auto it = invokes_.begin(); it != invokes_.end();) {
        if (it->second.target == r && it->second.op == op) it = invokes_.erase(it);
        else ++it;
    }
}

bool World::is_invoking(const Component& c, std::string_view op) const {
    for (auto& [due, inv] : invokes_)
        if (inv.target.id() == c.handle() && inv.op == op) return true;
    return false;
}

}  // namespace engine
}  // namespace gs
