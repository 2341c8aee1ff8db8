#pragma once

#include <cstdint>
#include <string>

namespace varonel {

// The record behind each row of the line tables.
struct ps {
  std::string ip;    // the server address (unscrambled field 1)
  std::string name;  // the line name
  std::string delay = "NA";
  std::string lostpacket;
  std::string sendtimes;
  std::int32_t losttimes = 0;
  std::string onlinerate;  // the load figure (field 2), shown as text
  std::string l2tpstatus;
  std::string marknum;  // the line mark (field 4)
  std::string areaname;
  std::string zonename;
  // Identifies the row while it lives, so that a measurement finishing after the table was rebuilt finds nothing.
  std::uint64_t rowId = 0;
};

}  // namespace varonel
