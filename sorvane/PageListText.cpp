/*
 * Joins paths into newline-ended text in the order given, setting aside those that hold a carriage
 * return or line feed.
 */
#include "PageListText.h"

namespace sorvane {

PageListText pageListText(const std::vector<std::string>& paths) {
    PageListText list;
    for (const std::string& path : paths) {
        if (path.find_first_of("\r\n") != std::string::npos) {
            list.leftOut.push_back(path);
            continue;
        }
        list.text += path;
        list.text += '\n';
    }
    return list;
}

} // namespace sorvane
