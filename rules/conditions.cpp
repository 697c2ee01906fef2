// Conditions over the check items and the uninstall-interval gate, the
// configuration manager's evaluation side.
#include "base/numbers.h"
#include "base/strings.h"
#include "platform/machine/clock.h"
#include "platform/machine/registry.h"
#include "rules/bool_expression.h"
#include "rules/check_parser.h"
#include "rules/evaluation_observer.h"
#include "rules/install_config.h"
#include "rules/registry_places.h"

namespace zeph {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The leaf expression as the report shows it: "1&~0" -> "1and~0".
std::u16string DetailText(std::u16string_view expression) {
    std::u16string detail;
    for (const char16_t c : expression) {
        if (c == u'&') {
            detail += u"and";
        } else if (c == u'|') {
            detail += u"or";
        } else {
            detail.push_back(c);
        }
    }
    return detail;
}

std::optional<uint32_t> ReadDwordAt(platform::Hive hive, std::u16string_view subKey,
                                    std::u16string_view name) {
    platform::RegKey key;
    if (platform::RegKey::Open(hive, subKey, platform::RegAccess::Read, platform::RegView::Default,
                               key) != platform::WinError::Success) {
        return std::nullopt;
    }
    return key.ReadDword(name);
}

}  // namespace

ConditionResult KInstallConfigMgr::CheckCondition(const char* condition, int32_t& failedItemId,
                                                  std::u16string& detail,
                                                  IEvaluationObserver* observer) {
    const auto finish = [&](std::u16string_view output, ConditionResult result) {
        if (observer != nullptr) {
            observer->OnConditionEvaluated(condition != nullptr ? condition : "", output, result);
        }
        return result;
    };
    if (condition == nullptr || !m_company) {
        return finish(u"", ConditionResult::NoCondition);
    }
    if (*condition == '\0') {
        return finish(u"", ConditionResult::Holds);
    }
    std::u16string output;
    bool negate = false;
    bool allTrue = true;
    for (const char* p = condition; *p != '\0';) {
        const char c = *p;
        if (c == '&' || c == '|' || c == '(' || c == ')') {
            output.push_back(static_cast<char16_t>(c));
            ++p;
            continue;
        }
        if (c == '~') {
            // Waits for the next item id, so "~(1&2)" negates item 1 only.
            negate = true;
            ++p;
            continue;
        }
        if (!IsDigit(c)) {
            return finish(u"", ConditionResult::BadCharacter);
        }
        const char* end = p;
        while (IsDigit(*end)) {
            ++end;
        }
        if (static_cast<size_t>(end - p) > kMaxIdDigits) {
            return finish(u"", ConditionResult::Malformed);
        }
        const int32_t itemId = Atoi(std::string_view(p, static_cast<size_t>(end - p)));
        p = end;

        std::u16string leafExpression;
        bool value = false;
        bool result = true;  // a missing or failing item counts as true
        const KCheckParser::ItemLookup lookup =
            m_checkParser ? m_checkParser->EvaluateItem(itemId, leafExpression, value, observer)
                          : KCheckParser::ItemLookup::NotFound;
        if (lookup == KCheckParser::ItemLookup::TooDeep) {
            return finish(output, ConditionResult::Malformed);
        }
        const bool found = lookup == KCheckParser::ItemLookup::Found;
        if (found) {
            result = negate ? !value : value;
        }
        if (observer != nullptr) {
            observer->OnConditionTerm(itemId, found, negate, result);
        }
        negate = false;
        output.push_back(result ? u'1' : u'0');
        if (!result && allTrue) {
            failedItemId = itemId;
            detail = DetailText(leafExpression);
            allTrue = false;
        }
    }
    bool holds = false;
    if (EvaluateBoolExpression(output, holds) != ExpressionResult::Ok) {
        return finish(output, ConditionResult::Malformed);
    }
    return finish(output, holds ? ConditionResult::Holds : ConditionResult::Fails);
}

ConditionResult KInstallConfigMgr::CheckUninstallInterval(int32_t days,
                                                          IEvaluationObserver* observer) {
    const auto finish = [&](std::optional<int64_t> elapsed, ConditionResult result) {
        if (observer != nullptr) {
            observer->OnUninstallInterval(days, elapsed, result);
        }
        return result;
    };
    if (days == 0) {
        return finish(std::nullopt, ConditionResult::Holds);
    }
    const int64_t now = platform::UnixTime();
    const auto readAt = [&](platform::Hive hive, std::u16string_view place,
                            std::u16string_view subKey) {
        const auto time = ReadDwordAt(hive, subKey, u"uninstall_time");
        if (observer != nullptr) {
            observer->OnRead({.kind = ReadKind::UninstallHistory,
                              .place = std::u16string(place) + u"\\" + std::u16string(subKey),
                              .name = u"uninstall_time",
                              .found = time.has_value(),
                              .detail = time ? U16(std::to_string(*time)) : u"no such value"});
        }
        return time;
    };
    if (const auto time = readAt(platform::Hive::LocalMachine, u"HKLM", kSuiteKey)) {
        const int64_t elapsed = (now - static_cast<int64_t>(*time)) / 86400;
        return finish(elapsed, elapsed < days ? ConditionResult::UninstalledRecently
                                              : ConditionResult::Holds);
    }
    if (const auto time = readAt(platform::Hive::ClassesRoot, u"HKCR", kMachineIdKey)) {
        const int64_t elapsed = (now - static_cast<int64_t>(*time)) / 86400;
        return finish(elapsed, elapsed < days ? ConditionResult::UninstalledRecentlyClassRoot
                                              : ConditionResult::Holds);
    }
    return finish(std::nullopt, ConditionResult::Holds);
}

}  // namespace zeph
