// A condition's evaluation as a tree, recorded from the rules' evaluation
// observer: the condition's terms, the check items each term tried, their
// leaves and what each leaf read. `zephctl check` prints it.
//
// One thread: the one that evaluates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/evaluation_observer.h"

namespace zeph::analysis {

struct LeafTrace {
    int32_t id = 0;
    std::string mode;         // "reg", "service", ...
    std::string description;  // the leaf's attributes in words
    std::vector<MachineRead> reads;
    int32_t answer = 0;  // non-zero is yes
};

struct ItemTrace {
    int32_t id = 0;
    std::string name;
    std::string value;           // the expression over leaf ids
    std::string leafExpression;  // with the leaves' answers put in
    ItemOutcome outcome = ItemOutcome::False;
    std::vector<LeafTrace> leaves;
};

struct TermTrace {
    int32_t itemId = 0;
    bool itemFound = false;
    bool negated = false;
    bool counted = true;
    std::vector<ItemTrace> items;  // each item of the id that was tried, in order
};

struct ConditionTrace {
    std::string condition;
    std::string itemExpression;
    ConditionResult result = ConditionResult::Holds;
    std::vector<TermTrace> terms;
    // As the evaluation hands them back; meaningful when result is not 0.
    int32_t failedItemId = 0;
    std::string detail;
};

struct IntervalTrace {
    int32_t days = 0;
    std::vector<MachineRead> reads;
    std::optional<int64_t> elapsedDays;
    ConditionResult result = ConditionResult::Holds;
};

// Records one evaluation at a time: Take* hands the finished tree over and
// starts afresh.
class ConditionRecorder : public IEvaluationObserver {
  public:
    void OnRead(const MachineRead& read) override;
    void OnLeafAnswer(const ICheckLeaf& leaf, int32_t answer) override;
    void OnItemEvaluated(const KCheckItem& item, std::u16string_view leafExpression,
                         ItemOutcome outcome) override;
    void OnConditionTerm(int32_t itemId, bool itemFound, bool negated, bool counted) override;
    void OnConditionEvaluated(std::string_view condition, std::u16string_view itemExpression,
                              ConditionResult result) override;
    void OnUninstallInterval(int32_t days, std::optional<int64_t> elapsedDays,
                             ConditionResult result) override;

    ConditionTrace TakeCondition();
    IntervalTrace TakeInterval();

  private:
    std::vector<MachineRead> m_reads;  // of the leaf being tested
    std::vector<LeafTrace> m_leaves;   // of the item being evaluated
    std::vector<ItemTrace> m_items;    // of the term being evaluated
    ConditionTrace m_condition;
    IntervalTrace m_interval;
};

// The leaf's mode and attributes in words ("reg", "HKLM\SOFTWARE\x value
// Path, type 1, 64-bit view first").
void DescribeLeaf(const ICheckLeaf& leaf, std::string& mode, std::string& description);

}  // namespace zeph::analysis
