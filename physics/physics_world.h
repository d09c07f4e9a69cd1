#pragma once
// The rigid-body world of a race: registration of bodies in a pool of nodes,
// the broadphase (incremental sort-and-sweep over X and Z with a hashed pair
// pool), collision dispatch and the per-step contact array, islands that fall
// asleep, joints, explosion impulses and the solver.
//
// Quantities are metres, seconds and kilograms, Y up. The world is used by the
// main thread only; nothing in it locks. Every order that shows in the results
// is fixed (active list by node index, pairs by record index, contacts in the
// order they were made), so stepping the same scene twice gives bit-identical
// states.

#include <cstdint>
#include <memory>
#include <vector>

#include "physics/kick_views.h"
#include "physics/rigid_body.h"
#include "physics/solver_lanes.h"
#include "platform/sorts.h"
#include "platform/vec3.h"

namespace bm {

struct WorldShape;

// --- Records -------------------------------------------------------------------

struct BodyNode {
    RigidBody* body = nullptr;  // null while free or released
    int32_t next = -1;          // next node of the list that holds this one
    int32_t lowContacts = -1;   // partner contacts where this node is lowNode
    int32_t highContacts = -1;  // partner contacts where this node is highNode
    int32_t island = -1;
    // Endpoint positions in the sorted arrays; while the body is pending,
    // xMin = zMin = −p and xMax = zMax = −1 − p for its place p in the pending arrays.
    int32_t xMin = 0, xMax = 0, zMin = 0, zMax = 0;
};

struct Island {
    int32_t start = 0;  // into islandMembers
    int32_t count = 0;
    int32_t state = 0;  // 0 awake, 2 asleep
};

template <typename T>
struct PhysicsListNode {
    T* item = nullptr;
    PhysicsListNode* previous = nullptr;
    PhysicsListNode* next = nullptr;
};

template <typename T>
struct PhysicsList {
    PhysicsListNode<T>* head = nullptr;
    PhysicsListNode<T>* tail = nullptr;
};

// A push away from a point for a while; owned by whoever queues it.
struct ExplosionImpulse {
    Vec3 position;  // metres
    float timeLeft = 0.0f;
    float strength = 0.0f;
    float radius = 0.0f;
    uint8_t isNew = 0;
};

struct BroadphaseEndpoint {
    uint32_t handle = 0;  // node index; top bit set for the upper end
    int32_t key = 0;      // EndpointKey of the coordinate; kRemovedEndpointKey once the body is gone
};

inline constexpr uint32_t kUpperEndpoint = 0x80000000u;
inline constexpr int32_t kRemovedEndpointKey = 0x7FFFFFFF;

struct OverlapPair {
    int32_t lowNode = 0;
    int32_t highNode = 0;
    int32_t nextInBucket = -2;  // -1 end of chain, -2 free record
    int32_t nextInList = -1;    // next used (or free) record, ascending
};

// Feature classes of a contact's two sides (bits 24-27 for bodyA, 28-31 for bodyB).
enum : uint32_t {
    kFeaturePlane = 1,
    kFeatureSphere = 2,
    kFeatureBox = 3,
    kFeatureHull = 5,
    kFeatureLevelTriangle = 6,
    kFeatureWheel = 8,
};

struct Contact {
    Vec3 point;
    Vec3 normal;                 // unit, from bodyA towards bodyB
    RigidBody* bodyA = nullptr;  // dynamic whenever either body is
    RigidBody* bodyB = nullptr;  // null = the immovable world
    int32_t nextLowLink = -1;
    int32_t nextHighLink = -1;
    int32_t lowNode = -1;
    int32_t highNode = -1;
    float depth = 0.0f;  // [-1, 0]; negative = penetration
    uint32_t featureCode = 0;
    // Solver working fields.
    uint8_t isWheelContact = 0;
    int32_t wheelIndex = 0;
    Vec3 accumulatedImpulse;       // received by bodyA this step
    Vec3 initialRelativeVelocity;  // vB(p) − vA(p) at the start of the solve
    Mat3 massMatrix;
    Mat3 invMassMatrix;
    float frictionCoefficient = 0.0f;
    float restitution = 0.0f;
};

// A coupling of two bodies; allocated, zeroed and owned by its user.
struct Joint {
    RigidBody* bodyA = nullptr;
    RigidBody* bodyB = nullptr;
    int32_t type = 0;  // 0 two-sided coupling, 1 one-sided attachment (B follows A)
    uint8_t enabled = 0;
    Vec3 anchorA;  // bodyA's body space
    Vec3 anchorB;  // bodyB's body space
    Vec3 axisA;    // type 1 only
    Vec3 axisB;
    Vec3 jointImpulse;  // type 1: impulse of this step × 0.001
    Vec3 target;        // world point the joint acts at this step
    float distance = 0.0f;
    Mat3 invMassMatrix;
    Vec3 direction;  // unit, from A's world anchor to B's (zero when they coincide)
};

// The velocities and inverse masses of one body while a solve runs: the
// solve copies them out of every body its contacts and joints name, works on
// the copies (side by side, in four-lane form) and writes the velocities back
// at its end. The arithmetic is the bodies' own, term by term.
struct alignas(16) SolverBody {
    Lanes velocity;
    Lanes angularVelocity;
    Lanes invMass;  // in the first three lanes
    LaneMatrix invInertiaWorld;

    // The velocity of the point at arm from the centre of mass, and an
    // impulse applied there (RigidBody::PointVelocity and ApplyImpulse).
    Lanes PointVelocity(Lanes arm) const { return velocity + Cross(arm, angularVelocity); }
    void ApplyImpulse(Lanes impulse, Lanes arm) {
        velocity += impulse * invMass;
        angularVelocity += MulColumns(invInertiaWorld, Cross(impulse, arm));
    }
};

// What the passes read of one contact, prepared once per solve: the arms from
// the two centres of mass to the point (fixed while the solve runs), the
// solver bodies, and copies of the contact's solver fields. Nothing here
// changes during the passes, which walk copies of the rows in their order.
struct alignas(16) ContactRow {
    Lanes armA;
    Lanes armB;
    Lanes normal;
    LaneMatrix invMassMatrix;
    int32_t a = 0;        // solver body of bodyA
    int32_t b = -1;       // of bodyB, -1 for the world
    int32_t contact = 0;  // index in the contact array
    float depth = 0.0f;
    float frictionCoefficient = 0.0f;
    uint8_t isWheelContact = 0;
    uint8_t bMoves = 0;  // bodyB is there and dynamic
};

// The same for a joint, in list order.
struct alignas(16) JointRow {
    Lanes armA;  // to the joint's target
    Lanes armB;
    int32_t a = 0;
    int32_t b = 0;
};

// What one touching body pair did in a step (wheel contacts left out).
struct ContactReport {
    RigidBody* bodyA = nullptr;
    RigidBody* bodyB = nullptr;  // null = the world
    Vec3 point;
    Vec3 impulse;         // received by bodyA
    Vec3 velocityChange;  // minus the change of vB − vA
    Vec3 normal;
    Vec3 approachVelocity;  // of A relative to B before the solve
};

// Hears of contacts after each solve, once per touching body pair.
class ContactCallback {
public:
    virtual ~ContactCallback() = default;
    virtual void OnContactReport(const ContactReport& report) = 0;
};

// The sort key of a coordinate: its bits as a signed integer, all bits but the
// sign inverted when negative, so keys order as the floats do.
int32_t EndpointKey(float x);
// In-place heap sort ascending by key.
void SortEndpoints(BroadphaseEndpoint* endpoints, int32_t count);
// In-place heap sort of node indices, ascending.
void SortNodeIndices(int32_t* nodes, int32_t count);
// The 3×3 matrix K with K·P = invMass·P + r × (invInertiaWorld·(P × r)), r
// the offset of the world point p from the body's centre of mass: the change
// of the point's velocity caused by an impulse P at it. Zero for a body
// without inverse mass.
Mat3 ContactImpulseMatrix(const RigidBody& body, const Vec3& p);
// u·(K·u).
float DirectionalInverseMass(const RigidBody& body, const Vec3& p, const Vec3& u);

// --- The world ---------------------------------------------------------------------

class PhysicsWorld {
public:
    PhysicsWorld();
    // Clears the world: bodies still registered must outlive it.
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Registers a body; null when the node pool cannot grow.
    RigidBody* AddBody(RigidBody* body);
    // Unregisters a body; a body that is not registered is ignored.
    void RemoveBody(RigidBody* body);
    Joint* AddJoint(Joint* joint);
    ExplosionImpulse* AddExplosion(ExplosionImpulse* explosion);
    // Unlinks an explosion impulse that AddExplosion linked and that has not
    // run out yet; false when it is not in the world.
    [[nodiscard]] bool RemoveExplosion(const ExplosionImpulse* explosion);
    // Unlinks *iterator's node, moves the iterator to its successor and frees
    // the node; false when the iterator holds null.
    template <typename T>
    static bool EraseListNode(PhysicsListNode<T>** iterator, PhysicsList<T>& list);
    // Empties the world without deleting it; registered bodies keep their
    // nodeIndex and must be added again.
    void Clear();
    // One simulation step of frameTime seconds (clamped to 1/12 s); a body in
    // the kick zone of one of the kick views knocks the kickable scenery it
    // touches loose (physics/kick_views.h). Without views, none does.
    void Step(float frameTime, const KickViews& kickViews);
    void Step(float frameTime);

    // Pieces of the step.
    void DetectCollisions();
    void FlushBroadphase();
    void AddOverlapPair(int32_t nodeA, int32_t nodeB);
    void RemoveOverlapPair(int32_t nodeA, int32_t nodeB);
    bool AddContact(uint32_t featureCode, RigidBody* bodyA, RigidBody* bodyB, const Vec3& point,
                    const Vec3& normal, float depth);
    // Offers a hit to the wheel of the wheeled body named by the low 16 bits
    // of featureCode: the wheel's first offer of a step appends a contact,
    // later ones rewrite that contact in place when their suspension length
    // is not below the kept one. Records the length and the ground values in
    // the wheel. False when the offer is refused or no contact can be stored.
    bool AddWheelContact(RigidBody* wheeled, RigidBody* other, const Vec3& point, const Vec3& normal,
                         float length, uint32_t featureCode, float ground0, float ground1, int32_t groundId);
    void ResetContacts();
    void BuildIslands();
    void KeepSleepingIslands();
    void Solve(float stepTime);
    void ReportContacts();

    PhysicsList<Joint> joints;
    PhysicsList<ExplosionImpulse> explosions;

    std::unique_ptr<BodyNode[]> nodes;
    int32_t bodyCount = 0;
    int32_t nodeCapacity = 0;
    int32_t activeHead = -1;
    int32_t freeHead = -1;
    int32_t releasedHead = -1;

    // The contacts of the current step; the array is kept from step to step
    // and grows to at least the last step's count plus 64.
    std::unique_ptr<Contact[]> contacts;
    std::unique_ptr<int32_t[]> islandMembers;  // two slots per node of the capacity
    std::unique_ptr<Island[]> islands;         // one slot per node of the capacity
    int32_t contactCount = 0;
    int32_t contactCapacity = 0;
    int32_t contactReserve = 0;
    int32_t islandCount = 0;

    float dt = 0.0f;
    float invDt = 0.0f;
    KickViews kickViews;  // of the current step

    // Broadphase.
    std::unique_ptr<int32_t[]> broadphaseScratch;        // one slot per node of the capacity
    std::unique_ptr<BroadphaseEndpoint[]> pendingBlock;  // pendingX, then pendingZ
    std::unique_ptr<BroadphaseEndpoint[]> sortedBlock;   // endpointsX, then endpointsZ
    BroadphaseEndpoint* pendingX = nullptr;
    BroadphaseEndpoint* pendingZ = nullptr;
    BroadphaseEndpoint* endpointsX = nullptr;
    BroadphaseEndpoint* endpointsZ = nullptr;
    int32_t pairBuckets[4096];
    std::unique_ptr<OverlapPair[]> pairs;
    int32_t endpointCount = 0;
    int32_t removedEndpointCount = 0;
    int32_t pendingCapacity = 0;
    int32_t pendingCount = 0;
    int32_t pairCount = 0;
    int32_t pairCapacity = 0;
    int32_t usedPairHead = -1;
    int32_t freePairHead = -1;

    float broadphaseMs = 0.0f;
    float collisionMs = 0.0f;
    float solveMs = 0.0f;
    int32_t lastPassCount = 0;  // contact passes of the last solve

    ContactCallback* contactCallback = nullptr;
    Vec3 gravity{0.0f, -9.81f, 0.0f};
    float wheeledGravityFactor = 2.0f;

private:
    [[nodiscard]] bool GrowNodePool();
    [[nodiscard]] bool GrowPendingBlock();
    void RegisterEndpoints(int32_t node);
    void WriteEndpointKeys();
    void UpdateSortedAxis(BroadphaseEndpoint* endpoints, bool xAxis);
    void InsertPendingBodies();
    void CompactAxis(BroadphaseEndpoint* endpoints, bool xAxis);
    void TestPair(int32_t lowNode, int32_t highNode);
    void CollideShapes(const WorldShape& a, const WorldShape& b);
    void WakeBrokenIslands();
    void SleepRestingIslands();
    void ApplyForces();
    void ApplyExplosions();
    void LinkContact(Contact& contact, int32_t index);
    bool XOverlap(int32_t a, int32_t b) const;
    bool ZOverlap(int32_t a, int32_t b) const;

    // Wheel pieces of detection and solving (physics/wheel.cpp).
    void CollideWheels(RigidBody& wheeled, const WorldShape& other);
    // The level pieces of a pair (physics/collision_dispatch.cpp).
    void GatherLevel(const WorldShape& level, RigidBody& other);
    void WheelContactSetup(Contact& contact);
    void WheelSuspensionSetup(int32_t index, float stepTime);
    void WheelSpinUpdate(RigidBody& body, float stepTime);
    void WheelContactPass(int32_t index, float stepTime, int32_t pass, float passRestitution);

    // Pieces of the solve (physics/solver.cpp); they work on the solve's
    // copies below, which exist only while Solve runs.
    int32_t SolverSlot(RigidBody& body);
    void PrepareSolverBodies();
    void WriteBackSolverBodies();
    void OrderPassRows();
    void GatherPassRows();
    void SetupJoints(float stepTime);
    bool SolveJoints(float stepTime);
    bool BounceContacts();
    bool ContactPass(float stepTime, int32_t pass);
    bool PassContact(const ContactRow& row, Lanes& accumulated, float stepTime, int32_t pass, float e);
    void ApplyToSolverPair(const ContactRow& row, const Vec3& impulse);
    Lanes RowRelativeVelocity(const ContactRow& row) const;

    std::vector<FloatKeyPair> solveScratch_;  // the passes' order (of the last sort)
    std::vector<FloatKeyPair> sortScratch_;
    std::vector<SolverBody> solverBodies_;
    std::vector<RigidBody*> solverOwners_;  // the body of each solver body
    std::vector<ContactRow> contactRows_;   // one per contact, in array order
    std::vector<Lanes> contactImpulses_;    // accumulated impulses, in array order
    std::vector<ContactRow> passRows_;      // the rows in the order of the passes from pass 4 on
    std::vector<Lanes> passImpulses_;       // their accumulated impulses
    std::vector<JointRow> jointRows_;       // one per listed joint
};

template <typename T>
bool PhysicsWorld::EraseListNode(PhysicsListNode<T>** iterator, PhysicsList<T>& list) {
    PhysicsListNode<T>* node = *iterator;
    if (node == nullptr) return false;
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        list.head = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        list.tail = node->previous;
    *iterator = node->next;
    delete node;
    return true;
}

}  // namespace bm
