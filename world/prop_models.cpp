/*
 * Flattens the loaded models into two arrays: one record per slot of the model table, and a shared
 * node list in which each loaded slot owns one consecutive run. A slot's model is first posed at
 * the origin, which overwrites the world matrices of its nodes, and its records are then copied
 * from that pose. Empty slots keep a default record, so a slot number means the same in the model
 * table and in the output.
 */
#include "world/prop_models.h"

#include <cstring>

#include "world/model_pose.h"
#include "world/model_records.h"

namespace bm {

void BuildPropModelTables(std::span<Model* const> models, std::span<Model* const> alternatives,
                          PropModelTables& out) {
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    out.models.assign(models.size(), PropModel{});
    out.nodes.clear();
    for (size_t slot = 0; slot < models.size(); ++slot) {
        Model* model =
            slot < alternatives.size() && alternatives[slot] != nullptr ? alternatives[slot] : models[slot];
        if (model == nullptr) continue;
        // The nodes' places in the model: the tree posed at the origin (a node
        // the tree does not reach keeps its own matrix).
        for (ModelNode& n : model->nodes)
            std::memcpy(n.world, n.local, sizeof n.world);
        UpdateNodeMatrices(*model, kIdentity, 0, nullptr);
        PropModel& record = out.models[slot];
        record.loaded = 1;
        record.boundsMin = {model->bounds[0], model->bounds[1], model->bounds[2]};
        record.boundsMax = {model->bounds[3], model->bounds[4], model->bounds[5]};
        record.radius = model->radius;
        record.damagePoints = model->objValue;
        // Taken before this model's nodes are appended: after models of 3 and 5 nodes the next run
        // starts at 8.
        record.firstNode = static_cast<int32_t>(out.nodes.size());
        record.nodeCount = static_cast<int32_t>(model->nodes.size());
        for (const ModelNode& n : model->nodes) {
            PropNode node;
            node.boundsMin = {n.bounds[0], n.bounds[1], n.bounds[2]};
            node.boundsMax = {n.bounds[3], n.bounds[4], n.bounds[5]};
            node.radius = n.radius;
            node.damagePoints = n.valueShare;
            node.collisionGroup = n.collisionGroup;
            // Rows 0 to 2 of the matrix are the axes and elements 12 to 14 the translation; the
            // fourth element of each row is dropped.
            for (int row = 0; row < 3; ++row)
                SetRow(node.axes, row, {n.world[row * 4], n.world[row * 4 + 1], n.world[row * 4 + 2]});
            node.position = {n.world[12], n.world[13], n.world[14]};
            out.nodes.push_back(node);
        }
    }
}

}  // namespace bm
