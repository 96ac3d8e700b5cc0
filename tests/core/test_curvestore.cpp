#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calc/curvestore.h"

namespace {

using namespace qm;

// A store whose traces are told apart by their level: trace with tag t is t dB
// at every point, coloured t. Snapshots are taken of tags 1, 2, 3 ... so the
// newest (curve 1) has the highest tag.
std::unique_ptr<TCurveStore> StoreOf(int snapshots)
{
    auto store = std::make_unique<TCurveStore>();
    for (int t = 1; t <= snapshots; ++t) {
        for (TCurve* c : {&store->FLevel[0], &store->FPhase[0], &store->FZin[0], &store->FGroupDelay[0]})
            for (double& v : c->v)
                v = t;
        store->FColour[0] = TColour(t);
        EXPECT_TRUE(store->TakeSnapshot());
    }
    for (double& v : store->FLevel[0].v)
        v = 0;
    store->FColour[0] = 0;
    return store;
}

// The tags of curves 1..FCount-1, newest first.
std::vector<int> Tags(const TCurveStore& s)
{
    std::vector<int> out;
    for (int k = 1; k < s.FCount; ++k) {
        EXPECT_EQ(s.FLevel[k].v[0], s.FLevel[k].v[PointCount - 1]);
        EXPECT_EQ(TColour(s.FLevel[k].v[0]), s.FColour[k]) << "curve and colour moved apart at " << k;
        for (const TCurve* c : {&s.FPhase[k], &s.FZin[k], &s.FGroupDelay[k]})
            EXPECT_EQ(c->v[7], s.FLevel[k].v[7]) << "a trace's curves moved apart at " << k;
        out.push_back(int(s.FLevel[k].v[0]));
    }
    return out;
}

TEST(CurveStore, DeletingASnapshotMovesTheOlderOnesDownWithTheirNameFlagAndReference)
{
    struct Case {
        int remove;
        int referenceBefore;
        int referenceAfter;
        std::vector<int> tags;
    };
    // Four snapshots: curves 1..4 hold tags 4, 3, 2, 1.
    const Case cases[] = {
        {1, 3, 2, {3, 2, 1}},   // a newer one goes: the reference moves down with its trace
        {4, 3, 3, {4, 3, 2}},   // an older one goes: the reference stays
        {3, 3, -1, {4, 3, 1}},  // the reference itself goes: none is left
        {2, 0, 0, {4, 2, 1}},   // the live trace as reference is never touched
        {2, -1, -1, {4, 2, 1}}, // no reference
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("remove " + std::to_string(c.remove) + ", reference " +
                     std::to_string(c.referenceBefore));
        auto s = StoreOf(4);
        for (int k = 1; k <= 4; ++k)
            ASSERT_TRUE(s->Rename(k, "tag " + std::to_string(int(s->FLevel[k].v[0]))));
        ASSERT_TRUE(s->SetHidden(4, true)); // tag 1
        ASSERT_TRUE(s->SetReference(c.referenceBefore));
        const unsigned revision = s->FInfoRevision;
        ASSERT_TRUE(s->DeleteSnapshot(c.remove));
        EXPECT_NE(s->FInfoRevision, revision);
        EXPECT_EQ(s->FCount, 4);
        EXPECT_EQ(Tags(*s), c.tags);
        EXPECT_EQ(s->FReference, c.referenceAfter);
        for (int k = 1; k < s->FCount; ++k) {
            const int tag = int(s->FLevel[k].v[0]);
            EXPECT_EQ(s->FName[k], "tag " + std::to_string(tag));
            EXPECT_EQ(s->FHidden[k], tag == 1);
        }
        // The place freed at the end carries nothing over to the next snapshot.
        EXPECT_FALSE(s->FHidden[4]);
        EXPECT_EQ(s->FName[4], "");
    }
}

TEST(CurveStore, ANewSnapshotPushesNamesFlagsAndTheReferenceAlong)
{
    auto s = StoreOf(3); // tags 3, 2, 1
    ASSERT_TRUE(s->Rename(2, "two"));
    ASSERT_TRUE(s->SetHidden(3, true));
    ASSERT_TRUE(s->SetReference(2));
    const unsigned ids[3] = {s->FId[1], s->FId[2], s->FId[3]};
    for (TCurve* c : {&s->FLevel[0], &s->FPhase[0], &s->FZin[0], &s->FGroupDelay[0]})
        for (double& v : c->v)
            v = 9;
    s->FColour[0] = 9;
    ASSERT_TRUE(s->TakeSnapshot());
    // Each snapshot keeps its number; the new one has one of its own.
    EXPECT_EQ(s->FId[0], 0u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(s->FId[k + 2], ids[k]);
    for (const unsigned id : ids)
        EXPECT_NE(s->FId[1], id);
    EXPECT_NE(s->FId[1], 0u);
    EXPECT_EQ(Tags(*s), (std::vector<int>{9, 3, 2, 1}));
    EXPECT_EQ(s->FName[3], "two");
    EXPECT_TRUE(s->FHidden[4]);
    EXPECT_EQ(s->FReference, 3);
    // The new one shows and goes by its setting.
    EXPECT_EQ(s->FName[1], "");
    EXPECT_FALSE(s->FHidden[1]);
    // Deleting one moves the older ones' numbers down with them.
    ASSERT_TRUE(s->DeleteSnapshot(2));
    EXPECT_EQ(s->FId[2], ids[1]);
    EXPECT_EQ(s->FId[3], ids[2]);

    // The live trace as reference stays with the live trace.
    ASSERT_TRUE(s->SetReference(0));
    ASSERT_TRUE(s->TakeSnapshot());
    EXPECT_EQ(s->FReference, 0);
    EXPECT_EQ(s->ReferenceOrLive(), 0);
}

TEST(CurveStore, AFullStoreRefusesASnapshotAndKeepsItsBookkeeping)
{
    auto s = StoreOf(MaxCurves - 1);
    ASSERT_TRUE(s->SetReference(MaxCurves - 1));
    ASSERT_TRUE(s->Rename(MaxCurves - 1, "oldest"));
    EXPECT_FALSE(s->TakeSnapshot());
    EXPECT_EQ(s->FCount, MaxCurves);
    EXPECT_EQ(s->FReference, MaxCurves - 1);
    EXPECT_EQ(s->FName[MaxCurves - 1], "oldest");
    // Deleting one makes room again; the reference followed its trace down.
    ASSERT_TRUE(s->DeleteSnapshot(1));
    EXPECT_EQ(s->FReference, MaxCurves - 2);
    EXPECT_EQ(s->FName[MaxCurves - 2], "oldest");
    EXPECT_TRUE(s->TakeSnapshot());
    EXPECT_EQ(s->FReference, MaxCurves - 1);
}

TEST(CurveStore, ClearingDropsEverySnapshotsNameFlagAndReference)
{
    for (const int reference : {-1, 0, 2}) {
        SCOPED_TRACE(reference);
        auto s = StoreOf(3);
        ASSERT_TRUE(s->Rename(1, "kept?"));
        ASSERT_TRUE(s->SetHidden(2, true));
        ASSERT_TRUE(s->SetReference(reference));
        s->ClearSnapshots();
        EXPECT_EQ(s->FCount, 1);
        EXPECT_EQ(s->FReference, reference == 0 ? 0 : -1);
        ASSERT_TRUE(s->TakeSnapshot());
        EXPECT_EQ(s->FName[1], "");
        EXPECT_FALSE(s->FHidden[1]);
        EXPECT_FALSE(s->FHidden[2]);
    }
}

TEST(CurveStore, RefusedChangesLeaveTheStoreAsItWas)
{
    auto s = StoreOf(2);
    const unsigned revision = s->FInfoRevision;
    // The live trace cannot be deleted, hidden or renamed; no curve beyond those in use.
    for (const int k : {0, 3, -1, MaxCurves, 1000}) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(s->DeleteSnapshot(k));
        EXPECT_FALSE(s->SetHidden(k, true));
        EXPECT_FALSE(s->Rename(k, "x"));
    }
    for (const int k : {3, -2, MaxCurves})
        EXPECT_FALSE(s->SetReference(k));
    EXPECT_EQ(s->FCount, 3);
    EXPECT_EQ(Tags(*s), (std::vector<int>{2, 1}));
    EXPECT_EQ(s->FReference, -1);
    EXPECT_FALSE(s->FHidden[0]);
    EXPECT_EQ(s->FInfoRevision, revision);
    // Setting what is already set counts no revision; a change does.
    EXPECT_TRUE(s->SetHidden(1, false));
    EXPECT_TRUE(s->Rename(1, ""));
    EXPECT_TRUE(s->SetReference(-1));
    EXPECT_EQ(s->FInfoRevision, revision);
    EXPECT_TRUE(s->Rename(1, "n"));
    EXPECT_NE(s->FInfoRevision, revision);
}

TEST(CurveStore, ResetForgetsNamesFlagsAndReference)
{
    auto s = StoreOf(2);
    ASSERT_TRUE(s->Rename(1, "a"));
    ASSERT_TRUE(s->SetHidden(2, true));
    ASSERT_TRUE(s->SetReference(1));
    s->Reset();
    EXPECT_EQ(s->FReference, -1);
    EXPECT_EQ(s->FName[1], "");
    EXPECT_FALSE(s->FHidden[2]);
}

} // namespace
