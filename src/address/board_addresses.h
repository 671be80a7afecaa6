// The board's own FidoNet addresses, as the settings give them: the one
// list that the exporter's route check and the toss's destination checks
// both go by.
#pragma once

#include <vector>

#include "address/fido_address.h"
#include "config/configuration.h"

// ADDRESS first, then every AKA that reads as an address (readAddress);
// AKAs that do not read are passed over. Fails with 5 when ADDRESS does not
// read as an address.
std::vector<FidoAddress> boardAddresses(const Settings& settings);

// True when the address is one of the board's, point included.
bool isBoardAddress(const std::vector<FidoAddress>& board, const FidoAddress& address);
