# Writes the source that holds the build time reported by system_info. Run by
# the build only when a back-end source or the embedded web UI changed, so an
# unchanged tree rebuilds nothing.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(built_at "$ENV{SOURCE_DATE_EPOCH}")
else()
  string(TIMESTAMP built_at "%s" UTC)
endif()
file(WRITE "${OUTPUT}"
  "#include \"base/built_at.hpp\"\n\n"
  "namespace quelto_app_lib {\n\n"
  "std::uint64_t built_at() { return ${built_at}u; }\n\n"
  "}  // namespace quelto_app_lib\n")
