#include "PageCounting.h"

#include "EarlierVisits.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace sorvane {

RunCounts countPages(const collect::PathList& pages, const std::vector<std::size_t>& earlier, std::size_t reached,
                     const std::function<bool(std::size_t)>& replaced, const std::vector<FileProblem>& pageProblems) {
    reached = std::min({reached, pages.size(), earlier.size()});
    // A problem names its page by path. Only the paths named are looked up, so that a run of a
    // million pages builds no index of them all: each gets the first visit of its page.
    std::unordered_map<std::string_view, std::optional<std::size_t>> namedPath;
    for (const FileProblem& problem : pageProblems)
        namedPath.emplace(problem.path, std::nullopt);
    // Each visit stands for its page's first visit.
    std::vector<std::size_t> first(reached);
    std::vector<bool> updated(reached);
    std::size_t looked = 0;
    RunCounts counts;
    for (std::size_t visit = 0; visit < reached; ++visit) {
        const std::size_t before = earlier[visit];
        first[visit] = before == kFirstVisit || before >= visit ? visit : first[before];
        if (first[visit] == visit)
            ++looked;
        if (auto named = namedPath.find(pages[visit]); named != namedPath.end() && !named->second)
            named->second = first[visit];
        if (replaced(visit) && !updated[first[visit]]) {
            updated[first[visit]] = true;
            ++counts.updated;
        }
    }
    std::unordered_set<std::size_t> namedPages;
    std::unordered_set<std::string_view> namedElsewhere;
    for (const FileProblem& problem : pageProblems) {
        const std::optional<std::size_t>& page = namedPath.at(problem.path);
        if (!page)
            namedElsewhere.insert(problem.path);
        else if (!updated[*page])
            namedPages.insert(*page);
    }
    counts.named = namedPages.size() + namedElsewhere.size();
    const std::size_t accounted = counts.updated + counts.named;
    counts.untouched = looked > accounted ? looked - accounted : 0;
    return counts;
}

} // namespace sorvane
