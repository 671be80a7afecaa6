#include "address/board_addresses.h"

#include <algorithm>

#include "common/error_number.h"
#include "common/failure.h"

std::vector<FidoAddress> boardAddresses(const Settings& settings) {
  std::vector<FidoAddress> addresses;
  auto main = readAddress(settings.address);
  if (!main) fail(ErrorNumber::kIllegalFunctionCall, "ADDRESS \"" + settings.address + "\" is not a FidoNet address");
  addresses.push_back(*main);
  for (const std::string& aka : settings.aka)
    if (auto address = readAddress(aka)) addresses.push_back(*address);
  return addresses;
}

bool isBoardAddress(const std::vector<FidoAddress>& board, const FidoAddress& address) {
  return std::find(board.begin(), board.end(), address) != board.end();
}
