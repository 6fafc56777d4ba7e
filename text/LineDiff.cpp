#include "LineDiff.h"

#include <algorithm>
#include <unordered_map>

namespace text {

namespace {

/// Beyond this many nested gaps the rest of a gap shows as removed and added: a diff that is
/// larger than it could be, rather than a stack that grows with the page.
constexpr int kDeepestGap = 32;

class Differ {
public:
    Differ(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after)
        : before_(before), after_(after) {}

    std::vector<DiffRun> diff() {
        gap(0, before_.size(), 0, after_.size(), 0);
        return std::move(runs_);
    }

private:
    struct Anchor {
        std::size_t before;
        std::size_t after;
    };

    void add(DiffRun::Kind kind, std::size_t count) {
        if (count == 0)
            return;
        if (!runs_.empty() && runs_.back().kind == kind)
            runs_.back().count += count;
        else
            runs_.push_back({kind, count});
    }

    /// Aligns before_[b0, b1) with after_[a0, a1).
    void gap(std::size_t b0, std::size_t b1, std::size_t a0, std::size_t a1, int depth) {
        std::size_t head = 0;
        while (b0 + head < b1 && a0 + head < a1 && before_[b0 + head] == after_[a0 + head])
            ++head;
        add(DiffRun::Kind::Same, head);
        b0 += head;
        a0 += head;
        std::size_t tail = 0;
        while (b1 - tail > b0 && a1 - tail > a0 && before_[b1 - tail - 1] == after_[a1 - tail - 1])
            ++tail;
        b1 -= tail;
        a1 -= tail;

        std::vector<Anchor> anchors;
        if (b0 < b1 && a0 < a1 && depth < kDeepestGap)
            anchors = uniqueCommonLines(b0, b1, a0, a1);
        if (anchors.empty()) {
            add(DiffRun::Kind::Removed, b1 - b0);
            add(DiffRun::Kind::Added, a1 - a0);
        } else {
            for (const Anchor& anchor : anchors) {
                gap(b0, anchor.before, a0, anchor.after, depth + 1);
                add(DiffRun::Kind::Same, 1);
                b0 = anchor.before + 1;
                a0 = anchor.after + 1;
            }
            gap(b0, b1, a0, a1, depth + 1);
        }
        add(DiffRun::Kind::Same, tail);
    }

    /// The lines found exactly once on each side, the longest sequence of them in the same order
    /// on both.
    std::vector<Anchor> uniqueCommonLines(std::size_t b0, std::size_t b1, std::size_t a0, std::size_t a1) const {
        struct Seen {
            std::size_t inBefore = 0;
            std::size_t inAfter = 0;
            std::size_t before = 0;
            std::size_t after = 0;
        };
        std::unordered_map<std::string_view, Seen> seen;
        for (std::size_t i = b0; i < b1; ++i) {
            Seen& line = seen[before_[i]];
            ++line.inBefore;
            line.before = i;
        }
        for (std::size_t i = a0; i < a1; ++i) {
            auto found = seen.find(after_[i]);
            if (found == seen.end())
                continue;
            ++found->second.inAfter;
            found->second.after = i;
        }
        std::vector<Anchor> candidates; // in the order of the new side
        for (std::size_t i = a0; i < a1; ++i) {
            auto found = seen.find(after_[i]);
            if (found != seen.end() && found->second.inBefore == 1 && found->second.inAfter == 1)
                candidates.push_back({found->second.before, i});
        }
        return increasingInBefore(candidates);
    }

    /// The longest run of `candidates` whose old positions increase (patience sorting).
    static std::vector<Anchor> increasingInBefore(const std::vector<Anchor>& candidates) {
        std::vector<std::size_t> tops;     // per pile, the candidate on top
        std::vector<std::ptrdiff_t> below; // per candidate, the top of the pile to its left then
        below.reserve(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            auto pile =
                std::lower_bound(tops.begin(), tops.end(), candidates[i].before,
                                 [&](std::size_t top, std::size_t value) { return candidates[top].before < value; });
            below.push_back(pile == tops.begin() ? -1 : static_cast<std::ptrdiff_t>(*(pile - 1)));
            if (pile == tops.end())
                tops.push_back(i);
            else
                *pile = i;
        }
        std::vector<Anchor> chain;
        for (auto i = tops.empty() ? std::ptrdiff_t{-1} : static_cast<std::ptrdiff_t>(tops.back()); i >= 0;
             i = below[static_cast<std::size_t>(i)])
            chain.push_back(candidates[static_cast<std::size_t>(i)]);
        std::reverse(chain.begin(), chain.end());
        return chain;
    }

    const std::vector<std::string_view>& before_;
    const std::vector<std::string_view>& after_;
    std::vector<DiffRun> runs_;
};

} // namespace

std::vector<DiffRun> diffLines(const std::vector<std::string_view>& before,
                               const std::vector<std::string_view>& after) {
    return Differ(before, after).diff();
}

} // namespace text
