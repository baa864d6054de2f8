# Runs Qt's resource compiler on one .qrc file and writes its output without the source root:
#   cmake -DRCC=<rcc> -DNAME=<name> -DINPUT=<qrc> -DOUTPUT=<cpp> -DDEPFILE=<d> -DROOT=<source root> -P CorRcc.cmake
# rcc names each file by its absolute path in a comment above its data, and stores each file's
# modification time, so the generated source, and the object compiled from it, differed in every
# clone. The path is left out and the time fixed (no code asks a resource for its time).
set(ENV{QT_RCC_SOURCE_DATE_OVERRIDE} 1)
# rcc makes no folders, and only Ninja makes a custom command's output folder for it.
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
execute_process(COMMAND "${RCC}" --name "${NAME}" --output "${OUTPUT}" --depfile "${DEPFILE}" "${INPUT}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "rcc failed on ${INPUT}")
endif()
file(READ "${OUTPUT}" content)
string(REPLACE "// ${ROOT}/" "// " content "${content}")
file(WRITE "${OUTPUT}" "${content}")
