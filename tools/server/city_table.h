// The city table of the channel server: which city record the binary city
// service answers for a machine, and which city id the HTTP city-id service
// answers for a user. It is the UTF-8 INI file "private/city.ini" under the
// channel folder:
//
//   [cityinfo]
//   ; first 16 characters of the partner machine id = city record (JSON)
//   0123456789ABCDEF = {"cityid":"110100","city":"北京"}
//   * = {"cityid":"310100","city":"上海"}
//   [cityid]
//   ; value of the "uniqid" request header = city id
//   * = 310100
//
// "*" is the answer for everyone else. Keys ignore letter case. A record that
// starts with "1#" or "2#" is sent as it is: the installer's error answers.
// A record the installer could not read back (empty, holding a NUL, or with
// a character code page 936 lacks) refuses the whole table with its line:
// the operator learns of the typo at start instead of machines getting an
// answer that does not decode.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/ini.h"

namespace zeph::server {

class CityTable {
  public:
    CityTable() = default;
    // nullopt with `error` set ("FILE:LINE: reason") when the file exists
    // but cannot be read or holds a bad record; a missing file gives an
    // empty table.
    static std::optional<CityTable> Load(const std::string& hostPath, std::string& error);
    // nullopt with `error` set ("line N: reason") for a bad record.
    static std::optional<CityTable> Parse(std::string_view utf8Text, std::string& error);

    // UTF-8 texts, nullopt when neither the key nor "*" is listed.
    std::optional<std::string> CityRecord(std::string_view machineId) const;
    std::optional<std::string> CityId(std::string_view uniqid) const;

  private:
    // `where` starts the error: "FILE:" or "line ".
    static std::optional<CityTable> ParseAt(std::string_view utf8Text, std::string_view where,
                                            std::string& error);
    std::optional<std::string> Lookup(std::u16string_view section, std::string_view key) const;
    IniDocument m_ini;
};

// A reply of the city services.
struct CityReply {
    int status = 200;
    std::string body;
    std::string contentType;
};

// POST /cityinfo: the scrambled request in, the scrambled answer out (the
// record converted to the installer's code page, 936). A request of the
// wrong size or checksum gets 400 with the error answer "1#bad request"; an
// unknown machine 200 with "2#unknown machine".
CityReply AnswerCityInfo(const CityTable& table, std::span<const uint8_t> request);

// POST /ip/cityid: {"code":0,"data":"<city id>"}, or 404 with
// {"code":404,"data":""} when the table has no answer.
CityReply AnswerCityId(const CityTable& table, std::string_view uniqid);

}  // namespace zeph::server
