#pragma once
// String-table sheets for tests: spreadsheet XML rows of label and text.
#include <string>

namespace tbtest {

inline std::string Row(const std::string& label, const std::string& text) {
  return "<Row><Cell><Data ss:Type=\"String\">" + label + "</Data></Cell><Cell><Data ss:Type=\"String\">" +
         text + "</Data></Cell></Row>\n";
}

inline std::string Sheet(const std::string& rows) {
  return "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n" + rows +
         "</Table></Worksheet></Workbook>\n";
}

}  // namespace tbtest
