#include "data/client_data.h"

ClientData& ClientData::instance() {
  static ClientData* data = new ClientData;  // read by workers until the process ends
  return *data;
}
