/*
 * Exercises the built nexcrypt.dll through its exported functions, from key exchange to sealed
 * messages and the end of a context. A context has to be created with Init and given a peer's
 * public key before it can encrypt or decrypt; Down ends it. Most tests get two such contexts from
 * Pair(), and one talks to a separately written peer instead. The last two tests cover reloading
 * the library and calls from several threads on contexts they share.
 */
#include "tests/nexcrypt/nexcrypt_library.h"
#include "tests/nexcrypt_core/reference_peer.h"
#include "tests/support/win_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace engb::test;

namespace {

class NexcryptTest : public testing::Test {
 protected:
  NexcryptLibrary lib{BinDir()};

  void SetUp() override { ASSERT_TRUE(lib.loaded()) << "nexcrypt.dll, error " << ::GetLastError(); }

  // Two contexts that accepted each other's keys.
  std::pair<nexcrypt::Context, nexcrypt::Context> Pair() {
    // EXPECT is used here because ASSERT needs a function returning void. A missing key turns into
    // an empty string, which UsePeer refuses, so the failure is reported without reading an empty
    // optional.
    const auto a = lib.Init();
    const auto b = lib.Init();
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_TRUE(lib.UsePeer(a, lib.MyPublicKey(b).value_or("").c_str()));
    EXPECT_TRUE(lib.UsePeer(b, lib.MyPublicKey(a).value_or("").c_str()));
    return {a, b};
  }
};

TEST_F(NexcryptTest, ExportsEveryEntryByNameAndImportsOnlySystemLibraries) {
  for (const char* name : {nexcrypt::kCryptoInit, nexcrypt::kCryptoDown, nexcrypt::kCryptoGetMyPubkey,
                           nexcrypt::kCryptoUseOpponentPubkey, nexcrypt::kCryptoEncryptString,
                           nexcrypt::kCryptoDecryptString, nexcrypt::kCryptoReleaseString}) {
    EXPECT_NE(::GetProcAddress(lib.module(), name), nullptr) << name;
  }
  // The library lies in the antivirus folder, away from the product's own
  // libraries: everything it imports must come from the system folder.
  wchar_t system[MAX_PATH] = L"";
  ::GetSystemDirectoryW(system, MAX_PATH);
  // A module handle is the address where the image is mapped, so the PE headers can be read from
  // memory. The addresses in them are offsets from that base, and the import table ends at a
  // descriptor whose Name is 0.
  const auto* base = reinterpret_cast<const BYTE*>(lib.module());
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  ASSERT_NE(dir.VirtualAddress, 0u);
  int imports = 0;
  for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); entry->Name != 0;
       ++entry, ++imports) {
    const char* name = reinterpret_cast<const char*>(base + entry->Name);
    // Imports are already loaded along with the library, so asking for the handle by name is
    // enough to learn which file was used. The path is compared without regard to case, because
    // Windows paths may differ in it.
    HMODULE module = ::GetModuleHandleA(name);
    ASSERT_NE(module, nullptr) << name;
    wchar_t path[MAX_PATH] = L"";
    ::GetModuleFileNameW(module, path, MAX_PATH);
    EXPECT_EQ(_wcsnicmp(path, system, wcslen(system)), 0) << name << " from " << Utf8(path);
  }
  // Guards against a walk that found no descriptors and so checked nothing.
  EXPECT_GT(imports, 0);
}

TEST_F(NexcryptTest, TwoContextsTalkBothWays) {
  const auto [a, b] = Pair();
  // The empty text must come back as an empty string, not as a failure: Decrypt returns an
  // optional, and one without a value is unequal to "".
  const char* texts[] = {"{\"op\": \"login\"}", "", "{\"success\": true}", "\xC3\xA9v\xC3\xA9nement"};
  for (const char* text : texts) {
    auto sealed = lib.Encrypt(a, text);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(lib.Decrypt(b, sealed->payload.c_str(), sealed->verification.c_str()), text);
    sealed = lib.Encrypt(b, text);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(lib.Decrypt(a, sealed->payload.c_str(), sealed->verification.c_str()), text);
  }
  // A long text shows that the exports work beyond short commands, without a small fixed buffer
  // cutting the result.
  const std::string big(200000, 'z');
  auto sealed = lib.Encrypt(a, big.c_str());
  ASSERT_TRUE(sealed);
  EXPECT_EQ(lib.Decrypt(b, sealed->payload.c_str(), sealed->verification.c_str()), big);
}

TEST_F(NexcryptTest, TalksWithAnIndependentImplementationOfTheRules) {
  const auto context = lib.Init();
  reference::Peer kiv;
  const auto mine = lib.MyPublicKey(context);
  ASSERT_TRUE(mine);
  // 32 bytes make 11 groups of up to three, and each group takes four characters: 11 * 4 = 44,
  // with one padding character at the end.
  EXPECT_EQ(mine->size(), 44u) << "Base64 of 32 bytes";
  ASSERT_TRUE(kiv.UsePeer(*mine));
  ASSERT_TRUE(lib.UsePeer(context, kiv.PublicKeyText().c_str()));

  const auto sealed = lib.Encrypt(context, "{\"command\": \"get_update_info\"}");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(kiv.Open(sealed->payload, sealed->verification), "{\"command\": \"get_update_info\"}");

  // The 24 hex digits give the 12-byte nonce that Seal puts in front of the ciphertext. This
  // checks the opposite direction to the Open call above.
  const auto reply = kiv.Seal("{\"success\": true}", reference::FromHex("1112131415161718191a1b1c"));
  EXPECT_EQ(lib.Decrypt(context, reply.payload.c_str(), reply.verification.c_str()), "{\"success\": true}");
}

TEST_F(NexcryptTest, RefusesUnusablePeerKeysAndDecryptsNothingWithoutOne) {
  const auto context = lib.Init();
  const auto other = lib.Init();
  // 31 and 33 bytes miss the key length by one on either side. The last three keys have the full
  // 32 bytes, so a length check alone would let them through.
  const std::string refused[] = {
      "",
      "%%%%",
      reference::Base64(reference::Bytes(31, 9)),
      reference::Base64(reference::Bytes(33, 9)),
      reference::Base64(reference::Bytes(32, 0)),  // shared secret all zero
      reference::Base64(reference::FromHex("0100000000000000000000000000000000000000000000000000000000000000")),
      reference::Base64(reference::FromHex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800")),
  };
  for (const auto& key : refused) EXPECT_FALSE(lib.UsePeer(context, key.c_str())) << key;
  EXPECT_FALSE(lib.UsePeer(context, nullptr));

  // A message for this context from a peer it never accepted: no key, no text.
  ASSERT_TRUE(lib.UsePeer(other, lib.MyPublicKey(context)->c_str()));
  const auto sealed = lib.Encrypt(other, "hello");
  ASSERT_TRUE(sealed);
  EXPECT_FALSE(lib.Decrypt(context, sealed->payload.c_str(), sealed->verification.c_str()));
  EXPECT_FALSE(lib.Encrypt(context, "hello"));
}

TEST_F(NexcryptTest, RefusesTamperedMessages) {
  const auto [a, b] = Pair();
  const auto sealed = lib.Encrypt(a, "{\"command\": \"set_proxy\"}");
  ASSERT_TRUE(sealed);
  // Swapping in A or B always changes the character and stays within the Base64 alphabet, so the
  // refusal has to come from the message check and not from a bad character.
  auto flip = [](std::string text, std::size_t i) {
    text[i] = text[i] == 'A' ? 'B' : 'A';
    return text;
  };
  // The plain text has 24 bytes, so nonce and ciphertext make 36 bytes or 48 characters. Character
  // 3 lies in byte 2, inside the nonce; character 42 lies in bytes 31 and 32, inside the
  // ciphertext. Cutting four characters leaves 33 bytes of payload, or 15 of the 16 tag bytes.
  const std::string& p = sealed->payload;
  const std::string& v = sealed->verification;
  const struct {
    const char* what;
    std::string payload;
    std::string verification;
  } cases[] = {
      {"nonce", flip(p, 3), v},
      {"ciphertext", flip(p, p.size() - 6), v},
      {"tag", p, flip(v, 2)},
      {"swapped", v, p},
      {"cut payload", p.substr(0, p.size() - 4), v},
      {"cut tag", p, v.substr(0, v.size() - 4)},
      {"not Base64", p + "!", v},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(lib.Decrypt(b, c.payload.c_str(), c.verification.c_str())) << c.what;
  }
  EXPECT_FALSE(lib.Decrypt(b, nullptr, v.c_str()));
  EXPECT_FALSE(lib.Decrypt(b, p.c_str(), nullptr));
  // The unchanged message still opens, so the refusals came from the changes and did not spoil the
  // session.
  EXPECT_EQ(lib.Decrypt(b, p.c_str(), v.c_str()), "{\"command\": \"set_proxy\"}");
}

TEST_F(NexcryptTest, AContextIsGoneAfterDownAndItsIdIsNeverHandedOutAgain) {
  const auto [a, b] = Pair();
  // Sealed while b still exists, so that the later Decrypt gets a genuine message and can fail
  // only because b is gone.
  const auto sealed = lib.Encrypt(a, "before");
  ASSERT_TRUE(sealed);
  lib.Down(b);
  EXPECT_FALSE(lib.MyPublicKey(b));
  EXPECT_FALSE(lib.UsePeer(b, lib.MyPublicKey(a)->c_str()));
  EXPECT_FALSE(lib.Encrypt(b, "after"));
  EXPECT_FALSE(lib.Decrypt(b, sealed->payload.c_str(), sealed->verification.c_str()));
  lib.Down(b);  // a second time: nothing happens
  lib.Down(0);
  EXPECT_FALSE(lib.MyPublicKey(0));
  EXPECT_FALSE(lib.MyPublicKey(0xFFFFFF00u)) << "an id never issued";

  // Starts with both earlier ids, so reusing the id of the removed b would also be caught. Each
  // new context is dropped at once to tempt the library into handing its id out again.
  std::set<nexcrypt::Context> seen{a, b};
  for (int i = 0; i < 20; ++i) {
    const auto id = lib.Init();
    EXPECT_TRUE(seen.insert(id).second) << id;
    lib.Down(id);
  }
  EXPECT_TRUE(lib.Encrypt(a, "the other context is untouched"));
}

TEST_F(NexcryptTest, OutputsAreCheckedAndReleasingNullIsHarmless) {
  const auto [a, b] = Pair();
  // The raw exports are called here because the NexcryptLibrary wrappers always pass valid output
  // pointers.
  auto get = lib.Export<nexcrypt::CryptoGetMyPubkeyFn>(nexcrypt::kCryptoGetMyPubkey);
  auto encrypt = lib.Export<nexcrypt::CryptoEncryptStringFn>(nexcrypt::kCryptoEncryptString);
  auto decrypt = lib.Export<nexcrypt::CryptoDecryptStringFn>(nexcrypt::kCryptoDecryptString);
  char* text = nullptr;
  EXPECT_FALSE(get(a, nullptr));
  EXPECT_FALSE(encrypt(a, "x", nullptr, &text));
  EXPECT_FALSE(encrypt(a, "x", &text, nullptr));
  EXPECT_FALSE(encrypt(a, nullptr, &text, &text));
  // The output pointer is the third argument of decrypt, between payload and verification.
  EXPECT_FALSE(decrypt(a, "AAAA", nullptr, "AAAA"));
  lib.Release(nullptr);
}

// The service unloads the library on shutdown and may load it again later.
TEST(NexcryptReload, StaysUsableAcrossUnloadAndReloadWithoutReusingIds) {
  // Declared outside the block so that the id outlives the first NexcryptLibrary, whose
  // destruction at the closing brace comes before the second load.
  nexcrypt::Context first = 0;
  {
    NexcryptLibrary lib(BinDir());
    ASSERT_TRUE(lib.loaded());
    first = lib.Init();
    ASSERT_NE(first, 0u);
  }
  NexcryptLibrary reloaded(BinDir());
  ASSERT_TRUE(reloaded.loaded());
  const auto second = reloaded.Init();
  // Greater, not merely different: numbering has to carry on across the reload, since the first
  // context is still alive.
  EXPECT_GT(second, first);
  EXPECT_TRUE(reloaded.MyPublicKey(first)) << "contexts live until crypto_down, not until unload";
  reloaded.Down(first);
  EXPECT_FALSE(reloaded.MyPublicKey(first));
  reloaded.Down(second);
}

// Several threads call in at once, as the service's connection threads and
// its service thread do: each with its own pair of contexts, all of them
// with one shared pair, which one thread drops halfway.
TEST_F(NexcryptTest, ManyThreadsAtOnce) {
  const auto [sharedA, sharedB] = Pair();
  constexpr int kThreads = 6;
  constexpr int kRounds = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Thread and round make each text unique, so a result mixed up between threads would not
        // compare equal.
        const std::string text = "{\"thread\": " + std::to_string(t) + ", \"round\": " + std::to_string(round) + "}";
        const auto a = lib.Init();
        const auto b = lib.Init();
        const auto keyA = lib.MyPublicKey(a);
        const auto keyB = lib.MyPublicKey(b);
        if (!keyA || !keyB || !lib.UsePeer(a, keyB->c_str()) || !lib.UsePeer(b, keyA->c_str())) {
          ++failures;
        } else {
          const auto sealed = lib.Encrypt(a, text.c_str());
          if (!sealed || lib.Decrypt(b, sealed->payload.c_str(), sealed->verification.c_str()) != text) ++failures;
        }
        lib.Down(a);
        lib.Down(b);
        // Encrypting must fail straight after Down, even while other threads are creating
        // contexts.
        if (lib.Encrypt(a, "x")) ++failures;

        // The shared pair: either it works completely or it is gone.
        if (const auto sealed = lib.Encrypt(sharedA, text.c_str())) {
          // Only sharedA is ever dropped inside the threads, so once sealing succeeded, opening
          // with sharedB has to succeed too.
          const auto opened = lib.Decrypt(sharedB, sealed->payload.c_str(), sealed->verification.c_str());
          if (opened != text) ++failures;
        }
        // Thread 0 does this in round 12 of 0 to 24, after its own use of the pair, so the other
        // threads may be in the middle of a call.
        if (t == 0 && round == kRounds / 2) lib.Down(sharedA);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(lib.Encrypt(sharedA, "x"));
  // Dropping one side leaves the other side's session key in place.
  EXPECT_TRUE(lib.Encrypt(sharedB, "x"));
}

}  // namespace
