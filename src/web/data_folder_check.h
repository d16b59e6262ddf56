// The start-up look at the data folder. A service whose atlas cannot be read or whose report
// folder cannot be written would answer every visitor with an error page or alert; it is
// refused at the start instead, where its operator sees why. The scan settings and the texts
// are read afresh by every calculation, so a missing one is only worth a warning: requests
// meet it as they always did, and it may be put in place while the service runs.
#pragma once

#include <string>
#include <vector>

namespace web {

struct TDataFolderCheck {
  std::vector<std::string> Errors;  // none: the folder can be served
  std::vector<std::string> Warnings;
};

// DataFolder ends with "/". The messages name each file by its full path.
TDataFolderCheck CheckDataFolder(const std::string& DataFolder);

}  // namespace web
