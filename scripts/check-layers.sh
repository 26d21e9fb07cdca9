#!/usr/bin/env bash
# Fails, naming the file and line, when a source folder includes a folder it must not: each rule
# below is a folder and the folders (besides itself) its files may include. Includes of a file in
# the same folder, written without a folder, are always allowed.
set -euo pipefail
cd "$(dirname "$0")/.."
rules=(
    "src/gst:"
    "src/sip/message:"
    "src/sip/auth:sip/message"
    "src/sip/transport:platform"
    "src/sip/core:sip/message sip/auth platform"
    "src/sip/call:sip/message sip/core platform media"
    "src/sip/ua:sip/message sip/auth sip/transport sip/core sip/call platform media"
)
status=0
for rule in "${rules[@]}"; do
    folder=${rule%%:*}
    allowed=" ${folder#src/} ${rule#*:} "
    while IFS=: read -r file line include; do
        # "sip/core/endpoint.h" -> "sip/core"; "platform/clock.h" -> "platform"
        target=$(sed -E 's#^(sip/[a-z_]+)/.*#\1#; t; s#^([a-z_]+)/.*#\1#' <<<"$include")
        if [[ $allowed != *" $target "* ]]; then
            echo "$file:$line: includes $include (${folder#src/} may include:${rule#*:})"
            status=1
        fi
    done < <(grep -Hn -oE '^#include "[a-z_]+/[^"]+"' "$folder"/*.h "$folder"/*.cpp 2>/dev/null |
        sed -E 's/:#include "([^"]+)"$/:\1/')
done
exit $status
