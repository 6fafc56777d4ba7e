#include "ListEncodingCommand.h"

#include "CommandLine.h"
#include "ListCatalog.h"
#include "TerminalText.h"

#include <algorithm>

namespace sorvane {

int listEncodingCommand(store::Store& store, const std::vector<std::string>& words, std::ostream& out,
                        std::ostream& err) {
    const std::string& name = words[1];
    ListCatalog catalog(store);
    const auto names = catalog.listNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        err << "sorvane: there is no update list named \"" << escapedForTerminal(name) << "\"\n";
        return kExitUsage;
    }
    if (words.size() == 3) {
        auto encoding = text::encodingNamed(words[2]);
        if (!encoding) {
            err << "sorvane: --list-encoding takes cp932, utf-8 or euc-jp, not \"" << escapedForTerminal(words[2])
                << "\"\n";
            return kExitUsage;
        }
        catalog.saveUndeclaredEncoding(name, *encoding);
    }
    out << "list \"" << escapedForTerminal(name) << "\": pages without a declaration are read as "
        << text::encodingWord(catalog.undeclaredEncoding(name)) << "\n";
    return kExitDone;
}

} // namespace sorvane
