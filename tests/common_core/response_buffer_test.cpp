/*
 * Tests two growing byte buffers. ResponseBuffer collects chunks: PrepareChunk makes room and
 * returns where to write, Commit adds the count written, and Terminate puts a NUL after the data.
 * DecodeBuffer hands a decoder its current capacity and uses the returned length to decide whether
 * to grow and call again. The fake decoders count their calls in a global, which a test resets
 * before Decode.
 */
#include "common/core/decode_buffer.h"
#include "common/core/response_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace engb::http {
namespace {

TEST(ResponseBuffer, GrowsInStepsOf1025AndAlwaysHasRoomForAChunkAndTheNul) {
  ResponseBuffer buffer;
  EXPECT_EQ(buffer.capacity(), 1025u);
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    const std::size_t before = buffer.capacity();
    char* end = buffer.PrepareChunk();
    const std::size_t free = buffer.capacity() - buffer.size();
    // Free space equal to one step is not enough, so the first call already grows the buffer from
    // 1025 to 2050 bytes.
    EXPECT_GT(free, ResponseBuffer::kStep) << "chunk " << i;
    EXPECT_TRUE(buffer.capacity() == before || buffer.capacity() == before + ResponseBuffer::kStep);
    EXPECT_EQ(buffer.capacity() % ResponseBuffer::kStep, 0u);
    // Every third chunk is full and the others vary, such as 37 bytes for i = 1 and 12 for i = 28,
    // so that growth happens at uneven fill levels.
    const std::size_t count = (i % 3 == 0) ? ResponseBuffer::kChunk : static_cast<std::size_t>(i * 37 % 1024);
    const std::string chunk(count, static_cast<char>('A' + i % 26));
    std::memcpy(end, chunk.data(), count);
    buffer.Commit(count);
    expected += chunk;
  }
  buffer.Terminate();
  ASSERT_EQ(buffer.size(), expected.size());
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), expected);
  EXPECT_EQ(buffer.data()[buffer.size()], '\0');
}

// Decoders that honour the gzip library's contract: write at most the
// capacity, return the full length. This one repeats every input byte
// g_factor times.
std::size_t g_factor = 1;
int g_calls = 0;
unsigned int Repeat(const unsigned char* input, unsigned int length, unsigned char* output, unsigned int capacity) {
  ++g_calls;
  const std::size_t total = length * g_factor;
  for (std::size_t i = 0; i < total && i < capacity; ++i) output[i] = input[i / g_factor];
  // Returns the full length even when the output was cut: 100 bytes at factor 10 with capacity 400
  // write 400 and return 1000, which tells the caller the size to retry with.
  return static_cast<unsigned int>(total);
}

// One that claims more than it can ever write.
unsigned int Overstates(const unsigned char*, unsigned int, unsigned char* output, unsigned int capacity) {
  ++g_calls;
  std::memset(output, 'z', capacity);
  // The claim grows with the capacity, so no retry can satisfy it.
  return capacity + 100;
}

std::string Expanded(const std::string& input, std::size_t factor) {
  std::string out;
  for (char c : input) out.append(factor, c);
  return out;
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TEST(DecodeBuffer, SizesTheBufferAsTheGzipCallExpects) {
  const struct {
    const char* name;
    std::size_t firstInput, firstFactor;
    std::size_t firstCapacity;
    int firstCalls;
    std::size_t secondInput, secondFactor;
    std::size_t secondCapacity;
    int secondCalls;
  } cases[] = {
      // Four times the input on first use; a result that fits takes one call.
      {"fits, then small kept at 2048", 100, 3, 400, 1, 100, 3, 2048, 1},
      // Too small: exactly the decoded length, and one more call.
      {"grows to the decoded length", 100, 10, 1000, 2, 10, 2, 2048, 1},
      {"a large buffer is kept", 1000, 4, 4000, 1, 10, 2, 4000, 1},
      {"a large buffer grows again", 1000, 4, 4000, 1, 1000, 5, 5000, 2},
      {"empty input", 0, 1, 0, 1, 10, 1, 2048, 1},
  };
  for (const auto& c : cases) {
    DecodeBuffer buffer;
    // Different letters make bytes left over from the first result visible in the second.
    const std::string first(c.firstInput, 'f'), second(c.secondInput, 's');

    g_factor = c.firstFactor;
    g_calls = 0;
    std::size_t length = buffer.Decode(&Repeat, Bytes(first), first.size());
    EXPECT_EQ(length, first.size() * c.firstFactor) << c.name;
    EXPECT_EQ(buffer.capacity(), c.firstCapacity) << c.name;
    EXPECT_EQ(g_calls, c.firstCalls) << c.name;
    EXPECT_EQ(std::string(buffer.data(), length), Expanded(first, c.firstFactor)) << c.name;
    // A result can fill the capacity exactly, as with 1000 bytes in 1000, so the NUL needs a byte
    // beyond the reported capacity.
    EXPECT_EQ(buffer.data()[length], '\0') << c.name;

    g_factor = c.secondFactor;
    g_calls = 0;
    length = buffer.Decode(&Repeat, Bytes(second), second.size());
    EXPECT_EQ(length, second.size() * c.secondFactor) << c.name;
    // A second use raises a smaller buffer to 2048 bytes, even from 0, while 4000 stays if the
    // result fits.
    EXPECT_EQ(buffer.capacity(), c.secondCapacity) << c.name;
    EXPECT_EQ(g_calls, c.secondCalls) << c.name;
    EXPECT_EQ(std::string(buffer.data(), length), Expanded(second, c.secondFactor)) << c.name;
    EXPECT_EQ(buffer.data()[length], '\0') << c.name << ": a shorter result after a longer one ends at its length";
  }
}

TEST(DecodeBuffer, NeverReportsMoreThanItHolds) {
  DecodeBuffer buffer;
  const std::string input(10, 'x');
  g_calls = 0;
  // Ten bytes start with a capacity of 40 and a claim of 140; the retry with 140 claims 240, so
  // the length is held to the capacity.
  const std::size_t length = buffer.Decode(&Overstates, Bytes(input), input.size());
  EXPECT_EQ(g_calls, 2) << "one retry only";
  EXPECT_EQ(length, buffer.capacity());
  EXPECT_EQ(buffer.data()[length], '\0');
}

}  // namespace
}  // namespace engb::http
