# The layering holds at compile time: each probe compiles one include with exactly the
# include paths a library's own sources get. An include a library may not use must fail;
# the allowed probes show that the probing itself works.
set(TQ_PROBE_DIR ${CMAKE_BINARY_DIR}/layering)

function(tq_layering_probe name library header verdict)
    set(source ${TQ_PROBE_DIR}/${name}.cpp)
    set(flags ${TQ_PROBE_DIR}/${name}.flags)
    file(WRITE ${source} "#include ${header}\n")
    file(GENERATE OUTPUT ${flags}
         CONTENT "-I$<JOIN:$<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>,\n-I>\n")
    add_test(NAME Layering.${name}
             COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fPIC -fsyntax-only @${flags} ${source})
    if(verdict STREQUAL "refused")
        # Refused for the right reason: the header is not found, not some other error.
        string(REGEX REPLACE "^[\"<](.*)[\">]$" "\\1" bare "${header}")
        set_tests_properties(Layering.${name} PROPERTIES
            PASS_REGULAR_EXPRESSION "fatal error: ${bare}: No such file or directory")
    endif()
endfunction()

tq_layering_probe(ModelSeesItself tq_model [["model/scales.h"]] allowed)
tq_layering_probe(ModelCannotUseProtocol tq_model [["protocol/frame.h"]] refused)
tq_layering_probe(ModelCannotUseGraph tq_model [["graph/geometry.h"]] refused)
tq_layering_probe(ModelCannotUseDevice tq_model [["device/meter.h"]] refused)
tq_layering_probe(ModelCannotUseQt tq_model <QString> refused)
tq_layering_probe(ProtocolSeesTheModel tq_protocol [["model/block_map.h"]] allowed)
tq_layering_probe(ProtocolCannotUseGraph tq_protocol [["graph/geometry.h"]] refused)
tq_layering_probe(HistorySeesTheModel tq_history [["model/group_image.h"]] allowed)
tq_layering_probe(HistoryCannotUseGraph tq_history [["graph/geometry.h"]] refused)
tq_layering_probe(HistoryCannotUseQt tq_history <QString> refused)
tq_layering_probe(GraphMathCannotUseProtocol tq_graph_math [["protocol/frame.h"]] refused)
tq_layering_probe(DeviceCannotUseTheLink tq_device [["link/port_names.h"]] refused)
tq_layering_probe(LinkCannotUseTheEmulator tq_link [["device/hid_emulator.h"]] refused)
tq_layering_probe(LinkCannotUseTheWindow tq_link [["app/timing.h"]] refused)
tq_layering_probe(EditorsSeeTheWindow tq_editors [["app/main_window.h"]] allowed)
tq_layering_probe(EditorsCannotUseTheLink tq_editors [["link/serial_link.h"]] refused)
tq_layering_probe(PresetsCannotUseTheLink tq_presets [["link/frame_trace.h"]] refused)
tq_layering_probe(AdminCannotUseTheLink tq_admin [["link/port_names.h"]] refused)
tq_layering_probe(AdminCannotUseTheEmulator tq_admin [["device/device.h"]] refused)
tq_layering_probe(CtlCannotUseTheWindow tq710ctl [["app/main_window.h"]] refused)
tq_layering_probe(CtlCannotUseTheEmulator tq710ctl [["device/device.h"]] refused)
tq_layering_probe(CtlSeesTheLink tq710ctl [["link/serial_link.h"]] allowed)
