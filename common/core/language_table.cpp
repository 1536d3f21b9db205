/*
 * Maps locale ids to language folders and Windows language identifiers. ResolveLocaleId picks the
 * id from the policy or the registry value without checking its upper range; LanguageForLocaleId
 * then does the range check, so an id should pass through it rather than index the table directly.
 * A row's position is its locale id, so rows must keep their order.
 */
#include "common/core/language_table.h"

namespace engb {

// The folder names are the installed folders' names, odd ones included:
// "\en-UK", "\en-CZ" with the British LANGID, "\es-GT" with 0x040A, and 32
// repeating French.
const LanguageRow kLanguageTable[kLanguageCount] = {
    {L"\\Unknown", 0x0000},  // 0
    {L"\\en-US", 0x0409},    // 1
    {L"\\fr-FR", 0x040C},    // 2
    {L"\\it-IT", 0x0410},    // 3
    {L"\\cs-CZ", 0x0405},    // 4
    {L"\\pl-PL", 0x0415},    // 5
    {L"\\ru-RU", 0x0419},    // 6
    {L"\\sk-SK", 0x041B},    // 7
    {L"\\sr-BA", 0x081A},    // 8
    {L"\\en-UK", 0x0809},    // 9
    {L"\\en-IN", 0x4009},    // 10
    {L"\\de-DE", 0x0407},    // 11
    {L"\\es-GT", 0x040A},    // 12
    {L"\\es-ES", 0x0C0A},    // 13
    {L"\\pt-BR", 0x0416},    // 14
    {L"\\nl-NL", 0x0413},    // 15
    {L"\\da-DK", 0x0406},    // 16
    {L"\\hu-HU", 0x040E},    // 17
    {L"\\tr-TR", 0x041F},    // 18
    {L"\\ja-JP", 0x0411},    // 19
    {L"\\ko-KR", 0x0412},    // 20
    {L"\\zh-CN", 0x0804},    // 21
    {L"\\zh-TW", 0x0404},    // 22
    {L"\\ms-MY", 0x043E},    // 23
    {L"\\id-ID", 0x0421},    // 24
    {L"\\hi-IN", 0x0439},    // 25
    {L"\\pt-PT", 0x0816},    // 26
    {L"\\en-AU", 0x0C09},    // 27
    {L"\\en-NZ", 0x1409},    // 28
    {L"\\en-CA", 0x1009},    // 29
    {L"\\en-CZ", 0x0809},    // 30
    {L"\\nb-NO", 0x0414},    // 31
    {L"\\fr-FR", 0x040C},    // 32
};

const LanguageRow& LanguageForLocaleId(std::int64_t localeId) {
  // The limit is cast to a signed type so that a negative id is not compared as a huge unsigned
  // one.
  if (localeId < 1 || localeId >= static_cast<std::int64_t>(kLanguageCount)) return kLanguageTable[1];
  return kLanguageTable[localeId];
}

std::int64_t ResolveLocaleId(int policyLocaleId, std::optional<std::uint32_t> registryLid) {
  // A policy id wins even when it is out of range: -5 is returned as it is and later selects
  // English. With policy 0, a registry value of 11 gives 11, the German row.
  if (policyLocaleId != 0) return policyLocaleId;
  const std::uint32_t lid = registryLid.value_or(1);
  return lid == 0 ? 1 : lid;
}

}  // namespace engb
