# Runs Qt's resource compiler on one .qrc file and writes its output without the source root:
#   cmake -DRCC=<rcc> -DNAME=<name> -DINPUT=<qrc> -DOUTPUT=<cpp> -DDEPFILE=<d> -DROOT=<source root> -P CorRcc.cmake
# rcc names each file by its absolute path in a comment above its data, and that path made the
# generated source, and the object compiled from it, differ in every clone.
execute_process(COMMAND "${RCC}" --name "${NAME}" --output "${OUTPUT}" --depfile "${DEPFILE}" "${INPUT}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "rcc failed on ${INPUT}")
endif()
file(READ "${OUTPUT}" content)
string(REPLACE "// ${ROOT}/" "// " content "${content}")
file(WRITE "${OUTPUT}" "${content}")
