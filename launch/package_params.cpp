#include "launch/package_params.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/ascii.h"
#include "base/format.h"
#include "base/install_settings.h"
#include "base/strings.h"
#include "rules/config_text.h"
#include "rules/install_config.h"

namespace zeph {
namespace {

constexpr uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<uint8_t, 256> MakeReverseTable() {
    std::array<uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = kNotInAlphabet;
    }
    for (size_t i = 0; i < kParamexAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kParamexAlphabet[i])] = static_cast<uint8_t>(i);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kReverseTable = MakeReverseTable();

bool IsIntegerConversion(char16_t c) {
    return c == u'd' || c == u'i' || c == u'u' || c == u'x' || c == u'X' || c == u'o';
}

}  // namespace

std::string ReplaceRsValue(std::string_view text, std::string_view softId) {
    static constexpr std::string_view kRs = "-rs:";
    const size_t at = text.find(kRs);
    if (text.empty() || softId.empty() || at == std::string_view::npos) {
        return std::string(text);
    }
    const size_t valueStart = at + kRs.size();
    const size_t next = text.find('-', valueStart);
    std::string result(text.substr(0, valueStart));
    result += softId;
    if (next != std::string_view::npos) {
        result += ' ';
        result += text.substr(next);
    }
    return result;
}

void ComposePackageParams(KDlFileNode& dlfile, const PackageChannel& channel) {
    const InstallSettings& settings = Settings();
    std::string result = dlfile.param;
    if (dlfile.zephpack != 0 && settings.source == 0) {
        if (AsciiEqualsIgnoreCase(dlfile.moduletype, "dll")) {
            if (!result.empty()) {
                if (result.find("tod1") == std::string::npos) {
                    result += Format(" -tod1:%d", channel.trynoId);
                }
                if (result.find("tod2") == std::string::npos) {
                    result += Format(" -tod2:%d", channel.kid);
                }
            }
        } else if (!result.empty()) {
            result = "&" + result + Format(" tod1=%d tod2=%d", channel.trynoId, channel.kid);
        }
    }
    if (settings.source != 2) {
        // A software id is digits; one the code page cannot carry is left out.
        result = ReplaceRsValue(
            result, WideToConfigText(settings.softId, ConfigText::Machine).value_or(std::string()));
    }
    dlfile.param = std::move(result);
}

std::u16string FillIntegerConversion(std::u16string_view text, int32_t value) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'%') {
            ++i;  // a literal percent sign, kept as written
            continue;
        }
        // %[flags][width][.precision][length]conversion
        size_t j = i + 1;
        std::string directive = "%";
        while (j < text.size() &&
               std::u16string_view(u"-+ #0").find(text[j]) != std::u16string_view::npos) {
            directive += static_cast<char>(text[j++]);
        }
        auto digits = [&] {
            size_t count = 0;
            while (j < text.size() && text[j] >= u'0' && text[j] <= u'9' && count < 3) {
                directive += static_cast<char>(text[j++]);
                ++count;
            }
        };
        digits();
        if (j < text.size() && text[j] == u'.') {
            directive += '.';
            ++j;
            digits();
        }
        // Length letters change nothing for a 32-bit value.
        while (j < text.size() && (text[j] == u'l' || text[j] == u'h')) {
            ++j;
        }
        if (j < text.size() && IsIntegerConversion(text[j])) {
            directive += static_cast<char>(text[j]);
            char buffer[64];
            // The conversion is rebuilt from checked characters only: at most
            // three width and precision digits, so it always fits.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            std::snprintf(buffer, sizeof buffer, directive.c_str(), value);
#pragma GCC diagnostic pop
            std::u16string result(text.substr(0, i));
            result += U16(buffer);
            result += text.substr(j + 1);
            return result;
        }
    }
    return std::u16string(text);
}

std::u16string BuildLaunchParams(const KDlFileNode& dlfile) {
    if (dlfile.param.empty()) {
        return {};
    }
    std::u16string text = ConfigTextToWide(dlfile.param, ConfigText::Machine);
    if (!dlfile.paramex.empty()) {
        const auto decoded = ParamexDecode(dlfile.paramex);
        if (decoded && !decoded->empty()) {
            text = FormatW(u"%s %s", text.c_str(),
                           ConfigTextToWide(*decoded, ConfigText::Machine).c_str());
        }
    }
    if (dlfile.productcmdtype == 1) {
        text = FillIntegerConversion(text, Settings().sysDoctorId);
    }
    return text;
}

std::string ParamexEncode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        out += kParamexAlphabet[(group >> 18) & 63];
        out += kParamexAlphabet[(group >> 12) & 63];
        out += n > 1 ? kParamexAlphabet[(group >> 6) & 63] : kParamexPad;
        out += n > 2 ? kParamexAlphabet[group & 63] : kParamexPad;
    }
    return out;
}

std::optional<std::string> ParamexDecode(std::string_view text) {
    if (text.size() > kParamexMaxGroups * 4) {
        text = text.substr(0, kParamexMaxGroups * 4);
    }
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    for (size_t i = 0; i < text.size(); i += 4) {
        const std::string_view group = text.substr(i, 4);
        const bool last = i + 4 == text.size();
        size_t pad = 0;
        if (group[3] == kParamexPad) {
            pad = group[2] == kParamexPad ? 2 : 1;
        }
        if (pad > 0 && !last) {
            return std::nullopt;
        }
        uint32_t value = 0;
        for (size_t k = 0; k < 4 - pad; ++k) {
            const uint8_t v = kReverseTable[static_cast<unsigned char>(group[k])];
            if (v == kNotInAlphabet) {
                return std::nullopt;
            }
            value |= uint32_t{v} << (18 - 6 * k);
        }
        out += static_cast<char>((value >> 16) & 0xFF);
        if (pad < 2) {
            out += static_cast<char>((value >> 8) & 0xFF);
        }
        if (pad < 1) {
            out += static_cast<char>(value & 0xFF);
        }
    }
    return out;
}

}  // namespace zeph
