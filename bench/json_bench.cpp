// JSON parsing and writing of documents shaped like the ones the installer
// reads: the catalogue answer (a few dozen members) and a large list. The
// reference is jsoncpp (which the city and area lookups use) parsing the
// same large list from UTF-8.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <memory>

#include "base/format.h"
#include "base/json.h"
#include "base/strings.h"

namespace {

std::u16string CatalogueAnswer() {
    std::u16string text = u"{\"ret\":0,\"msg\":\"ok\",\"data\":{";
    for (int i = 0; i < 40; ++i) {
        text += zeph::FormatW(u"\"field%d\":\"value %d with \\u4e2d\\u6587 text\",", i, i);
    }
    text += u"\"size\":34567890,\"list\":[1,2,3,4,5,6,7,8,9,10]}}";
    return text;
}

// The separator is prepended to every item but the first, so LargeList(2) gives
// "[{\"id\":0,...},{\"id\":1,...}]" with no trailing comma.
std::u16string LargeList(int items) {
    std::u16string text = u"[";
    for (int i = 0; i < items; ++i) {
        text +=
            zeph::FormatW(u"%s{\"id\":%d,\"name\":\"item %d\",\"on\":true,\"tags\":[\"a\",\"b\"]}",
                          i ? u"," : u"", i, i);
    }
    return text + u"]";
}

void BM_ParseCatalogueAnswer(benchmark::State& state) {
    const std::u16string text = CatalogueAnswer();
    for (auto _ : state) {
        // A fresh document each iteration, so its construction and teardown are timed along with
        // the parse.
        cf::BkJson::Document doc;
        benchmark::DoNotOptimize(doc.Parse(text));
    }
    // Bytes are counted as two per UTF-16 unit.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_ParseCatalogueAnswer);

void BM_ParseLargeList(benchmark::State& state) {
    const std::u16string text = LargeList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        cf::BkJson::Document doc;
        benchmark::DoNotOptimize(doc.Parse(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_ParseLargeList)->Arg(100)->Arg(10000);

void BM_ParseLargeListJsoncpp(benchmark::State& state) {
    // The list text is pure ASCII, so the UTF-8 form has one byte per unit and this benchmark
    // reports half the bytes of BM_ParseLargeList for the same list; compare times, not bytes per
    // second.
    const std::string text = zeph::Utf16ToUtf8(LargeList(static_cast<int>(state.range(0))));
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        Json::Value root;
        std::string errors;
        benchmark::DoNotOptimize(
            reader->parse(text.data(), text.data() + text.size(), &root, &errors));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseLargeListJsoncpp)->Arg(100)->Arg(10000);

void BM_WriteLargeList(benchmark::State& state) {
    cf::BkJson::Document doc;
    // Parsed once outside the loop, so only serialising is timed.
    doc.Parse(LargeList(10000));
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.ToString());
    }
}
BENCHMARK(BM_WriteLargeList);

}  // namespace
