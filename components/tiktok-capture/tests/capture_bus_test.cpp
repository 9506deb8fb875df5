// Tests of the capture bus: order per subscriber, back-pressure from a full queue, and leaving.
#include "qv/tiktok_capture/capture_bus.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qv/async/test_loop.hpp"

namespace qv::tiktok_capture {
namespace capture_bus_test {
namespace {

using async::testing::Loop;

// A status event whose reconnect attempt and unique id tell messages apart.
CaptureEvent numbered(int n) {
  CaptureStatus status;
  status.unique_id = std::to_string(n);
  return status;
}

// Reads back the number that numbered() stored as text in unique_id; std::get throws if the event
// is of another kind.
int number_of(const CaptureEvent& event) { return std::stoi(*std::get<CaptureStatus>(event).unique_id); }

// Takes what is queued now and does not wait, so the loop must have run before for pending
// publishes to have delivered.
std::vector<int> drain(CaptureBus::Receiver& receiver) {
  std::vector<int> numbers;
  while (auto event = receiver.try_recv()) numbers.push_back(number_of(**event));
  return numbers;
}

// Holds its own bus handle, so the bus lives as long as the coroutine does. Publishes are awaited
// one by one: the first that has to wait holds back the rest of the range.
boost::asio::awaitable<void> publish_range(CaptureBus bus, int from, int to) {
  for (int n = from; n < to; ++n) {
    CaptureEvent event = numbered(n);
    co_await bus.publish(std::move(event));
  }
}

TEST(CaptureBus, PublishingWithoutSubscribersCompletesAtOnce) {
  Loop loop;
  CaptureBus bus;
  auto published = loop.start(bus.publish(numbered(1)));
  loop.run();
  EXPECT_TRUE(published.returned());
  EXPECT_EQ(loop.finish(bus.subscriber_count()), 0U);
}

TEST(CaptureBus, SubscribersGetWhatIsPublishedAfterTheyJoinInTheSameOrder) {
  Loop loop;
  CaptureBus bus;
  auto first = loop.finish(bus.subscribe());
  // Published between the two subscriptions, so only `first` gets it: 101 messages against 100.
  loop.finish(bus.publish(numbered(0)));
  auto second = loop.finish(bus.subscribe());
  // Two publishers at once: publications never interleave, so both see one order.
  auto a = loop.start(publish_range(bus, 100, 150));
  auto b = loop.start(publish_range(bus, 200, 250));
  loop.run();
  ASSERT_TRUE(a.returned() && b.returned());
  const std::vector<int> seen_first = drain(first);
  const std::vector<int> seen_second = drain(second);
  ASSERT_EQ(seen_first.size(), 101U);
  EXPECT_EQ(seen_first.front(), 0);
  // How the two ranges mix is left open; what must hold is that both subscribers saw the same mix.
  EXPECT_EQ(std::vector<int>(seen_first.begin() + 1, seen_first.end()), seen_second);
  ASSERT_EQ(seen_second.size(), 100U);
}

TEST(CaptureBus, EverySubscriberGetsTheSameImmutableEvent) {
  Loop loop;
  CaptureBus bus;
  auto a = loop.finish(bus.subscribe());
  auto b = loop.finish(bus.subscribe());
  tiktok_decoder::LiveEvent event;
  event.id = "tt:1";
  event.comment = "hola";
  loop.finish(bus.publish(event));
  auto from_a = a.try_recv();
  auto from_b = b.try_recv();
  ASSERT_TRUE(from_a && from_b);
  // Compares addresses, not contents.
  EXPECT_EQ(from_a->get(), from_b->get()) << "one event, shared";
  EXPECT_EQ(std::get<tiktok_decoder::LiveEvent>(**from_a).comment, "hola");
  // A subscriber that wants to change it works on its own copy; the others keep the original.
  CaptureEvent mine = **from_a;
  std::get<tiktok_decoder::LiveEvent>(mine).comment = "changed";
  EXPECT_EQ(std::get<tiktok_decoder::LiveEvent>(**from_b).comment, "hola");
}

TEST(CaptureBus, AFullQueueHoldsUpThePublisherAndEveryoneBehindIt) {
  Loop loop;
  CaptureBus bus;  // 10 000 messages per subscriber
  ASSERT_EQ(bus.capacity(), CaptureBus::kCapacity);
  auto stalled = loop.finish(bus.subscribe());
  auto reader = loop.finish(bus.subscribe());

  // Numbers 0 to 10 000 are 10 001 messages: the first 10 000 fill both queues and the last one
  // has to wait.
  auto publisher = loop.start(publish_range(bus, 0, 10'001));
  loop.run();
  EXPECT_FALSE(publisher.done()) << "the 10 001st publish waits for room";
  std::vector<int> read = drain(reader);
  ASSERT_EQ(read.size(), 10'000U);
  EXPECT_EQ(read.back(), 9'999);

  // A second publisher waits for the bus as well; nothing reaches anyone meanwhile.
  auto other = loop.start(bus.publish(numbered(-1)));
  loop.run();
  EXPECT_FALSE(other.done());
  // The reader has room again after its drain, yet gets neither 10 000 nor -1 while the stalled
  // queue is full.
  EXPECT_TRUE(drain(reader).empty());

  // The stalled subscriber reads one message: the waiting publish completes, in order.
  ASSERT_EQ(number_of(**stalled.try_recv()), 0);
  // One free slot serves one message: 10 000 takes it, the queue is full again, and -1 is now the
  // one that waits.
  loop.run();
  EXPECT_TRUE(publisher.returned());
  EXPECT_FALSE(other.returned()) << "its copy for the full queue still waits";
  // Only 10 000 has arrived; -1 follows once the stalled subscriber reads message 1.
  EXPECT_EQ(drain(reader), std::vector<int>{10'000});
  ASSERT_EQ(number_of(**stalled.try_recv()), 1);
  loop.run();
  EXPECT_TRUE(other.returned());
  EXPECT_EQ(drain(reader), std::vector<int>{-1});
}

TEST(CaptureBus, DroppingTheFullSubscriberReleasesTheWaitingPublish) {
  Loop loop;
  CaptureBus bus(3);
  // In an optional so that the receiver can be destroyed in the middle of the test.
  auto stalled = std::make_optional(loop.finish(bus.subscribe()));
  auto reader = loop.finish(bus.subscribe());
  // With room for 3, messages 0, 1 and 2 fit and message 3 waits.
  auto publisher = loop.start(publish_range(bus, 0, 4));
  loop.run();
  ASSERT_FALSE(publisher.done());
  EXPECT_EQ(drain(reader).size(), 3U);

  stalled.reset();  // the subscriber leaves while the publish waits on its queue
  loop.run();
  EXPECT_TRUE(publisher.returned());
  // The reader still gets message 3, so leaving cancels only the copy for the subscriber that
  // left.
  EXPECT_EQ(drain(reader), std::vector<int>{3});
  EXPECT_EQ(loop.finish(bus.subscriber_count()), 1U);
}

TEST(CaptureBus, ClosedSubscribersAreDroppedOnTheNextPublish) {
  Loop loop;
  CaptureBus bus;
  auto a = loop.finish(bus.subscribe());
  auto b = std::make_optional(loop.finish(bus.subscribe()));
  auto c = loop.finish(bus.subscribe());
  b.reset();
  EXPECT_EQ(loop.finish(bus.subscriber_count()), 3U) << "kept until the next publish";
  // This publish finds b's queue closed, removes it and still delivers to a and c on either side
  // of it.
  loop.finish(bus.publish(numbered(7)));
  EXPECT_EQ(loop.finish(bus.subscriber_count()), 2U);
  EXPECT_EQ(drain(a), std::vector<int>{7});
  EXPECT_EQ(drain(c), std::vector<int>{7});
}

TEST(CaptureBus, ReceiversEndOnceTheLastBusHandleIsGone) {
  Loop loop;
  auto bus = std::make_optional<CaptureBus>();
  auto receiver = loop.finish(bus->subscribe());
  CaptureBus copy = *bus;
  loop.finish(copy.publish(numbered(1)));
  // One of two handles goes; the receiver may close only after the second has gone too.
  bus.reset();
  EXPECT_FALSE(receiver.is_closed()) << "a copy still holds the bus";
  { CaptureBus gone = std::move(copy); }
  // A message queued before the bus went away is still delivered; the receiver reports the end
  // only after it.
  EXPECT_EQ(number_of(**loop.finish(receiver.recv())), 1);
  EXPECT_FALSE(loop.finish(receiver.recv()).has_value());
}

}  // namespace
}  // namespace capture_bus_test
}  // namespace qv::tiktok_capture
