// A package's parameter texts from the configuration: the first line is the
// param text, the second the paramex value. Decoding must never read past
// its input, a decoded value must encode back to what was decoded, and the
// system-doctor id must never turn the text into a format.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/install_settings.h"
#include "launch/package_params.h"
#include "rules/config_text.h"
#include "rules/install_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string param(input.substr(0, newline));
    const std::string paramex(newline == std::string_view::npos ? std::string_view()
                                                                : input.substr(newline + 1));
    if (const auto decoded = zeph::ParamexDecode(paramex)) {
        const std::string again = zeph::ParamexEncode(*decoded);
        if (zeph::ParamexDecode(again) != decoded) {
            std::abort();
        }
    }
    zeph::Settings().sysDoctorId = 12345;
    zeph::KDlFileNode node;
    node.moduletype = "exe";
    node.param = param;
    node.paramex = paramex;
    node.productcmdtype = 1;
    const std::u16string text = zeph::BuildLaunchParams(node);
    // Without a conversion in it, the text comes back as it went in, read
    // the way every machine text of the configuration is read.
    const std::u16string wide = zeph::ConfigTextToWide(param, zeph::ConfigText::Machine);
    if (zeph::FillIntegerConversion(wide, 1) == wide && paramex.empty() && !param.empty() &&
        text != wide) {
        std::abort();
    }
    zeph::ComposePackageParams(node, zeph::PackageChannel{716, 1});
    return 0;
}
