#include <utils/KeyedVector.h>
#include <utils/RefBase.h>

#include <gtest/gtest.h>

using android::RefBase;
using android::sp;

namespace {

struct Events {
    int firstRef = 0;
    int lastStrongRef = 0;
    int destroyed = 0;
};

class Tracked : public RefBase {
public:
    explicit Tracked(Events* events) : mEvents(events) {}
    ~Tracked() override { ++mEvents->destroyed; }

protected:
    void onFirstRef() override { ++mEvents->firstRef; }
    void onLastStrongRef(const void*) override { ++mEvents->lastStrongRef; }

private:
    Events* mEvents;
};

// Derives virtually, as the input classes do.
class VirtualTracked : public virtual RefBase {
public:
    explicit VirtualTracked(Events* events) : mEvents(events) {}
    ~VirtualTracked() override { ++mEvents->destroyed; }

private:
    Events* mEvents;
};

}  // namespace

TEST(StrongPointer, LastReleaseDestroysAndHooksRunOnce) {
    Events events;
    {
        sp<Tracked> a = new Tracked(&events);
        EXPECT_EQ(1, events.firstRef);
        EXPECT_EQ(1, a->getStrongCount());
        sp<Tracked> b = a;
        EXPECT_EQ(2, a->getStrongCount());
        a.clear();
        EXPECT_EQ(nullptr, a.get());
        EXPECT_EQ(0, events.destroyed);
        EXPECT_EQ(1, b->getStrongCount());
    }
    EXPECT_EQ(1, events.firstRef);
    EXPECT_EQ(1, events.lastStrongRef);
    EXPECT_EQ(1, events.destroyed);
}

TEST(StrongPointer, CountBeforeTheFirstReferenceIsTheInitialMark) {
    // Not 0: the platform reads its initial mark until the first reference.
    Events events;
    Tracked* raw = new Tracked(&events);
    EXPECT_EQ(1 << 28, raw->getStrongCount());
    EXPECT_EQ(0, events.firstRef);
    sp<Tracked> ref = raw;
    EXPECT_EQ(1, raw->getStrongCount());
    EXPECT_EQ(1, events.firstRef);
}

TEST(StrongPointer, LocalCopyOutlivesRemovalFromItsContainer) {
    Events events;
    android::KeyedVector<uint32_t, sp<Tracked>> map;
    map.add(1, new Tracked(&events));
    sp<Tracked> local = map.valueFor(1);
    map.clear();
    EXPECT_EQ(0, events.destroyed);
    local = nullptr;
    EXPECT_EQ(1, events.destroyed);
}

TEST(StrongPointer, AssignmentMovesAndSelfAssignmentKeepTheObject) {
    Events first, second;
    sp<Tracked> a = new Tracked(&first);
    sp<Tracked> b = new Tracked(&second);
    a = b;  // the first object loses its only reference
    EXPECT_EQ(1, first.destroyed);
    sp<Tracked>& same = a;
    a = same;  // self-assignment must not drop the last reference first
    EXPECT_EQ(0, second.destroyed);
    sp<Tracked> c = std::move(a);
    EXPECT_EQ(nullptr, a.get());
    EXPECT_EQ(2, c->getStrongCount());
    b.clear();
    c.clear();
    EXPECT_EQ(1, second.destroyed);
}

TEST(StrongPointer, WorksThroughAVirtualBase) {
    Events events;
    {
        sp<VirtualTracked> a = new VirtualTracked(&events);
        sp<VirtualTracked> b = a;
        EXPECT_EQ(2, b->getStrongCount());
    }
    EXPECT_EQ(1, events.destroyed);
}
