#include "PageCounting.h"

#include "EarlierVisits.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace sorvane {

RunCounts countPages(const std::vector<std::string>& pages, const std::vector<std::size_t>& earlier,
                     std::size_t reached, const std::function<bool(std::size_t)>& replaced,
                     const std::vector<FileProblem>& pageProblems) {
    reached = std::min({reached, pages.size(), earlier.size()});
    // Each visit stands for its page's first visit.
    std::vector<std::size_t> first(reached);
    std::vector<bool> updated(reached);
    std::unordered_map<std::string_view, std::size_t> byPath;
    std::size_t looked = 0;
    RunCounts counts;
    for (std::size_t visit = 0; visit < reached; ++visit) {
        const std::size_t before = earlier[visit];
        first[visit] = before == kFirstVisit || before >= visit ? visit : first[before];
        if (first[visit] == visit)
            ++looked;
        byPath.emplace(pages[visit], first[visit]);
        if (replaced(visit) && !updated[first[visit]]) {
            updated[first[visit]] = true;
            ++counts.updated;
        }
    }
    std::unordered_set<std::size_t> namedPages;
    std::unordered_set<std::string_view> namedElsewhere;
    for (const FileProblem& problem : pageProblems) {
        auto found = byPath.find(problem.path);
        if (found == byPath.end())
            namedElsewhere.insert(problem.path);
        else if (!updated[found->second])
            namedPages.insert(found->second);
    }
    counts.named = namedPages.size() + namedElsewhere.size();
    const std::size_t accounted = counts.updated + counts.named;
    counts.untouched = looked > accounted ? looked - accounted : 0;
    return counts;
}

} // namespace sorvane
