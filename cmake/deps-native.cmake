# The host's libraries for the native build, under the same target names as
# the cross-compiled ones of cmake/deps.cmake:
#   deps::crypto  (libcrypto of the host's libssl-dev)
find_package(OpenSSL 3.0 REQUIRED COMPONENTS Crypto)
add_library(deps_crypto INTERFACE)
target_link_libraries(deps_crypto INTERFACE OpenSSL::Crypto)
add_library(deps::crypto ALIAS deps_crypto)
