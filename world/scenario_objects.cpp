/*
 * Turns the scenario's object definitions into loaded models, trees and impostors, and attaches
 * collision shapes to them. LoadScenarioObjects walks the definitions in step with the table of
 * their names; the result of each lands in its model number, kind, bounding radius and name. The
 * collision list is applied afterwards, because it finds definitions by those names and stores
 * shapes under those numbers. All of it works on the shared Scenario record and the global model
 * and tree tables. On unload FreeObjectModels has to come before FreeTrees, which empties the
 * definition table that the former walks.
 */
#include "world/scenario_objects.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "physics/collision_file.h"
#include "physics/collision_shape.h"
#include "platform/clock.h"
#include "platform/file_utils.h"
#include "platform/input_file.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "world/model_table.h"
#include "world/model_trees.h"
#include "world/scenario.h"
#include "world/tree_files.h"
#include "world/view_distances.h"

namespace bm {
namespace {

constexpr int16_t kKindLosesClassWithCollision = 11;

// The physics' collision files; the node groups of a list are bound to the
// nodes of the model's alternative when it has one, else of the model.
class PhysicsCollisionFiles final : public ObjectCollisionReader {
public:
    std::unique_ptr<CollisionShape> ReadCollisionFile(const char* path) override {
        // The leading :: picks the namespace function; the bare name would find this method itself
        // and recurse without end.
        return ::bm::ReadCollisionFile(path);
    }
    void BindCollisionShapesToModel(CollisionShape* shapes, int32_t slot) override {
        BindCollisionShapesToModelSlot(shapes, slot);
    }
};

bool IsTreeKind(int16_t kind) {
    return kind == kObjectKindTree || kind == kObjectKindTreeImpostor;
}

// "Scenarios\<name>\V<variant>\<folder>\<file><ending>"; false when it does
// not fit.
bool ObjectPath(char (&out)[kPathSize], const char* folder, std::string_view file, const char* ending) {
    // The length goes in with %.*s because a view, such as one line of the collision list, need
    // not end in a zero byte. With name "Foo", variant 1, folder "Objects", file "Oak" and ending
    // ".tree" the result is "Scenarios\Foo\V1\Objects\Oak.tree".
    return FormatBounded(out, sizeof out, "Scenarios\\%s\\V%i\\%s\\%.*s%s", Scenario.ScenarioName,
                         Scenario.ScenarioVariant, folder, static_cast<int>(file.size()), file.data(),
                         ending);
}

// The name a definition's files carry: trees and impostors leave out the
// first two characters of their name. False for a tree name too short for
// that.
bool FileNameOf(const ObjectDef& def, const std::string& name, std::string_view* out) {
    // The view points into the caller's string, so that string must outlive it. A tree named
    // "T_Oak" gives "Oak"; a model keeps its whole name.
    if (!IsTreeKind(def.kind)) {
        *out = name;
        return true;
    }
    if (name.size() < 2) return false;
    *out = std::string_view(name).substr(2);
    return true;
}

void LoadTreeDefinition(ObjectDef& def, std::string_view file, const char* textures) {
    char path[kPathSize];
    if (!ObjectPath(path, "Objects", file, ".tree")) return;
    const int32_t tree = LoadTree(path, textures, nullptr);
    if (tree < 0) return;
    // The tree is entered before the impostor is tried, so each early return below leaves a
    // definition that is complete as a tree.
    def.modelNumber = static_cast<int16_t>(tree);
    const TreeModel& t = *TreeModels.slots[tree];
    def.boundingRadius = t.radius;
    if (!ObjectPath(path, "Objects", file, ".trx")) return;
    const int32_t impostor = LoadTrxTree(path, textures, nullptr);
    if (impostor < 0) return;  // the tree is drawn
    TrxTreeModel& x = *TrxTreeModels.slots[impostor];
    // An impostor without a radius cannot be sized from the tree: it keeps
    // its own size.
    if (x.radius > 0.0f) {
        // A tree of radius 6 and an impostor of radius 3 give 6 / 3 * 0.5 = 1, or 1.5 when the
        // tree's fourth range is 0. The bounding radius set at the end is then 3 or 4.5.
        x.scale = t.radius / x.radius * 0.5f;
        if (t.ranges[3] == 0) x.scale *= 1.5f;
    }
    // From here the number indexes TrxTreeModels instead of TreeModels, so kind and number have to
    // change together. The tree is freed only now, after its radius and ranges have been used
    // through t.
    def.kind = kObjectKindTreeImpostor;
    FreeTree(tree);
    def.modelNumber = static_cast<int16_t>(impostor);
    def.boundingRadius = x.scale * x.radius;
}

void LoadImpostorDefinition(ObjectDef& def, std::string_view file, const char* textures) {
    char path[kPathSize];
    if (!ObjectPath(path, "Objects", file, ".trx")) return;
    const int32_t impostor = LoadTrxTree(path, textures, nullptr);
    def.modelNumber = static_cast<int16_t>(impostor);
    if (impostor >= 0) def.boundingRadius = TrxTreeModels.slots[impostor]->radius;
}

void LoadModelDefinition(ObjectDef& def, std::string_view file, const char* textures) {
    char path[kPathSize];
    char alternative[kPathSize];
    // Both paths are built before anything is loaded, so a name that fits with ".mox" but not with
    // the longer "_kp.mox" loads no model at all.
    if (!ObjectPath(path, "Objects", file, ".mox") || !ObjectPath(alternative, "Objects", file, "_kp.mox"))
        return;
    const int32_t model = LoadModel(path, textures, false, nullptr, nullptr);
    if (model < 0) LogLine("%s\n", path);
    def.modelNumber = static_cast<int16_t>(model);
    if (model >= 0) def.boundingRadius = ModelAt(model)->radius;
    LoadAltModel(model, alternative, textures, nullptr);
}

// The slot a definition's collision shapes go to.
CollisionShape** CollisionSlot(const ObjectDef& def) {
    // Models, trees and impostors are numbered in separate tables, so the kind decides which one
    // the number belongs to. Only the upper bound is checked here; the caller has to leave out
    // negative numbers.
    const int32_t number = def.modelNumber;
    if (def.kind == kObjectKindTree) return number < kTreeSlotCount ? &TreeModels.collision[number] : nullptr;
    if (def.kind == kObjectKindTreeImpostor)
        return number < kTreeSlotCount ? &TrxTreeModels.collision[number] : nullptr;
    return number < kModelSlotCount ? &Models.ModelCollisionShapes[number] : nullptr;
}

// One line of the collision list: every loaded definition of that name gets
// the shapes of "Colli\<line>.cpo".
void ApplyCollisionLine(std::string_view line) {
    char path[kPathSize];
    // A line too long for a path names no file.
    if (!ObjectPath(path, "Colli", line, ".cpo")) return;
    ObjectCollisionReader& reader = ScenarioCollisionReader();
    for (ObjectDef& def : Scenario.ObjectDefs) {
        // The comparison uses the name stored by the load, so a line for a tree must leave out its
        // two-character prefix.
        if (def.modelNumber < 0 || !EqualsNoCase(line, def.name)) continue;
        CollisionShape** slot = CollisionSlot(def);
        // A slot that holds a list keeps it (a repeated line or a shared
        // model reads nothing again).
        if (slot != nullptr && *slot == nullptr) {
            *slot = reader.ReadCollisionFile(path).release();
            // The table's raw pointer takes over the list from the reader. Only models have nodes
            // bound to it; trees and impostors just hold the shapes.
            if (!IsTreeKind(def.kind) && *slot != nullptr)
                reader.BindCollisionShapesToModel(*slot, def.modelNumber);
        }
        // Being listed is enough: the class is dropped even when the collision file gave no
        // shapes.
        if (def.kind == kKindLosesClassWithCollision || IsTreeKind(def.kind)) def.looseClass = -1;
    }
}

void ReadCollisionList() {
    char path[kPathSize];
    if (!FormatBounded(path, sizeof path, "Scenarios\\%s\\V%i\\Colli\\ColliList", Scenario.ScenarioName,
                       Scenario.ScenarioVariant))
        return;
    InputFile* file = OpenInputFile(path);
    if (file == nullptr) return;
    std::string text(file->size, '\0');
    // A short read counts as an empty list, so no half-read line is applied.
    if (!text.empty() && ReadInputFile(file, text.data(), file->size) != file->size) text.clear();
    CloseInputFile(file);
    // CR and LF end lines; empty lines are skipped.
    size_t start = 0;
    while (start < text.size()) {
        // Each CR or LF ends a line by itself: "a\r\nb" yields "a", an empty line between CR and
        // LF, then "b".
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        // A zero byte ends the text of a line as it ends the buffer.
        std::string_view line(text.data() + start, end - start);
        line = line.substr(0, line.find('\0'));
        if (!line.empty()) ApplyCollisionLine(line);
        start = end + 1;
    }
}

void MarkLooseObjects() {
    const std::vector<std::string>& names = Scenario.QadObjectNames;
    // The full table names are tested, since the stored ones lack the prefix of trees and are set
    // only for loaded definitions. Running after the collision list lets -2 replace a -1 set
    // there.
    for (size_t i = 0; i < Scenario.ObjectDefs.size() && i < names.size(); ++i) {
        if (names[i].size() >= 3 && EqualsNoCase(std::string_view(names[i]).substr(0, 3), "zus"))
            Scenario.ObjectDefs[i].looseClass = -2;
    }
}

void CopyName(ObjectDef& def, std::string_view name) {
    // Longer names are cut to 31 characters, which leaves room for the terminator.
    const size_t length = std::min(name.size(), sizeof def.name - 1);
    std::memcpy(def.name, name.data(), length);
    def.name[length] = 0;
}

}  // namespace

ObjectCollisionReader& ScenarioCollisionReader() {
    static PhysicsCollisionFiles physics;
    return Scenario.CollisionReader != nullptr ? *Scenario.CollisionReader : physics;
}

void LoadScenarioObjects() {
    ScenarioState& s = Scenario;
    if (s.ObjectDefs.empty()) return;
    const uint32_t start = MillisecondClock();
    char path[kPathSize];
    if (FormatBounded(path, sizeof path, "Scenarios\\%s\\V%i\\Objects.tpo", s.ScenarioName,
                      s.ScenarioVariant)) {
        // The file is opened only to log its path if it exists; its content is not read.
        if (InputFile* probe = OpenInputFile(path)) {
            LogLine("%s\n", path);
            CloseInputFile(probe);
        }
    }
    // The flag is shared by all model loads, so it is put back after the loop; no return may be
    // added in between.
    const bool bakeTopNodes = Models.BakeTopNodes;
    Models.BakeTopNodes = false;  // scenario models keep their node transforms

    char textures[kPathSize];
    if (!FormatBounded(textures, sizeof textures, "Scenarios\\%s\\V%i\\Objects\\Textures", s.ScenarioName,
                       s.ScenarioVariant))
        textures[0] = 0;
    for (size_t i = 0; i < s.ObjectDefs.size(); ++i) {
        ObjectDef& def = s.ObjectDefs[i];
        const std::string& name = i < s.QadObjectNames.size() ? s.QadObjectNames[i] : std::string();
        // Reset first, because the loaders return early on failure and -1 is what marks a
        // definition without a model.
        def.boundingRadius = 0.0f;
        def.modelNumber = -1;
        std::string_view file;
        if (FileNameOf(def, name, &file)) {
            if (def.kind == kObjectKindTree) {
                LoadTreeDefinition(def, file, textures);
            } else if (def.kind == kObjectKindTreeImpostor) {
                LoadImpostorDefinition(def, file, textures);
            } else {
                LoadModelDefinition(def, file, textures);
            }
        }
        if (!IsTreeKind(def.kind)) {
            // If several definitions carry the name, the last one counts, even when its model
            // failed to load and the number is -1.
            if (EqualsNoCase(name, "Startz")) s.StartzModel = def.modelNumber;
            if (EqualsNoCase(name, "Richtungspf")) s.RichtungspfModel = def.modelNumber;
        }
        if (def.modelNumber >= 0) CopyName(def, file);
    }
    ApplyViewDistances();
    Models.BakeTopNodes = bakeTopNodes;

    auto box = std::make_unique<ConvexShape>();
    box->SetBox(Vec3{1.0f, 1.0f, 1.0f});
    s.UnitBox = std::move(box);

    LogMemoryUsage();
    ReadCollisionList();
    MarkLooseObjects();
    LogLine("Time GetKickObjects: %i\n", static_cast<int>(MillisecondClock() - start));
}

void FreeObjectModels() {
    for (ObjectDef& def : Scenario.ObjectDefs) {
        // Numbers of trees and impostors belong to other tables and would hit unrelated models
        // here; FreeTrees releases those slots.
        if (IsTreeKind(def.kind)) continue;
        FreeModel(def.modelNumber, true);
        def.modelNumber = -1;
    }
}

void FreeTrees() {
    for (int32_t slot = TreeModels.usedSlots; slot-- > 0;)
        FreeTree(slot);
    for (int32_t slot = TrxTreeModels.usedSlots; slot-- > 0;)
        FreeTrxTree(slot);
    Scenario.ObjectDefs.clear();
}

void DeleteUnitBoxShape() {
    Scenario.UnitBox.reset();
}

}  // namespace bm
