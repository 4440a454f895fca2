// A settings value of key "table" through the colour table reader, then
// every table written back as a settings value and as a "defct" line, and
// the written values read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/controls/color_tables.h"
#include "gui/shell/call_trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    gui_messages_quiet(true);
    std::string value(reinterpret_cast<const char *>(data), size);
    value = value.substr(0, value.find('\0'));  // settings values are C texts
    ColorTableList list;
    colorTableBuiltins(&list);
    colorParseTable(&list, value.c_str());
    for (std::size_t i = 0; i < list.names.size(); ++i) {
        std::string name = list.names[i];
        std::string setting = colorTableSetting(name.c_str(), list.tables[i]);
        colorTableDefine(name.c_str(), &list.tables[i], 1);
        colorParseTable(&list, setting.c_str());
    }
    return 0;
}
