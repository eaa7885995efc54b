# Under ThreadSanitizer the fixture folder is not configured; the room shadow shell worker's tests need only
# the room data cases, written here by the same rule, and the cache cases of the other build.
include("${PROJECT_SOURCE_DIR}/tests/fixtures/room_data.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/room_data.cmake")
