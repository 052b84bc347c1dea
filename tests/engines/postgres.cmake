# The CTest fixture "postgres": a throwaway PostgreSQL 15 under ${CMAKE_BINARY_DIR}/engines/postgres,
# started before the tests that require the fixture and stopped after them. Included once (from
# tests/engines and from tests/server, whichever comes first).
get_property(lumo_postgres_fixture GLOBAL PROPERTY LUMO_POSTGRES_FIXTURE)
if(lumo_postgres_fixture)
    return()
endif()
set_property(GLOBAL PROPERTY LUMO_POSTGRES_FIXTURE ON)

set(LUMO_POSTGRES_DIR ${CMAKE_BINARY_DIR}/engines/postgres)
add_test(NAME engines.postgres.start
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/postgres.sh start ${LUMO_POSTGRES_DIR})
add_test(NAME engines.postgres.stop
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/postgres.sh stop ${LUMO_POSTGRES_DIR})
set_tests_properties(engines.postgres.start PROPERTIES FIXTURES_SETUP postgres TIMEOUT 180)
set_tests_properties(engines.postgres.stop PROPERTIES FIXTURES_CLEANUP postgres TIMEOUT 120)
# One engine at a time under this folder, even with ctest -j.
set_tests_properties(engines.postgres.start engines.postgres.stop PROPERTIES RESOURCE_LOCK lumo_postgres_dir)
