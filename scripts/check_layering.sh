#!/usr/bin/env bash
# Fails when an include inside engine/ breaks the engine's layering:
#  - library code includes a higher engine folder (the order, lowest first,
#    is the engine part of MARROWBY_FOLDERS in the top CMakeLists.txt and is
#    described in engine/README.md);
#  - library code includes engine/testing (test sources only);
#  - test code (*_test.cpp, testing/, fuzz/) includes a higher folder that
#    its folder's TEST_DEPS do not name;
#  - a folder includes another engine folder without linking it (DEPS, or
#    TEST_DEPS for test code, followed through the libraries it links);
#  - anything includes a project folder outside engine/ (platform, document...);
#  - anything includes a header that is not the C or C++ standard library or
#    a compiler intrinsic header: no Qt, no OS, no third-party headers.
# Prints every offending file:line and exits 1; exits 0 when all is well.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# ---- the folder order ---------------------------------------------------------
mapfile -t order < <(sed -n '/set(MARROWBY_FOLDERS/,/)/p' CMakeLists.txt | grep -oE 'engine/[a-z_]+' | sed 's|engine/||')
if ((${#order[@]} == 0)); then
    echo "check_layering: no engine folders found in MARROWBY_FOLDERS of CMakeLists.txt" >&2
    exit 2
fi
declare -A rank=()
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

# ---- what each folder links -----------------------------------------------------
# The words after KEY in the folder's marrowby_module call (or its
# target_link_libraries for a hand-written library), library names turned
# into folder names (vq_layers -> layers).
cmake_list() {
    local folder=$1 key=$2 file="engine/$1/CMakeLists.txt"
    [[ -f $file ]] || return 0
    sed 's/#.*//' "$file" | tr '()' '  ' | tr -s ' \t\n' '\n' | awk -v key="$key" '
        /^(DEPS|TEST_DEPS|TEST_DATA|PUBLIC|PRIVATE|INTERFACE)$/ { on = ($0 == key); next }
        /^[a-z_]+$/ && !/^vq_/ { on = 0 }
        on && /^vq_/ { sub(/^vq_/, ""); print }'
}
declare -A deps=() testDeps=()
for f in "${order[@]}"; do
    deps[$f]="$(cmake_list "$f" DEPS | tr '\n' ' ')"
    # engine/testing is a plain library: its links are its DEPS.
    [[ $f == testing ]] && deps[$f]="$(cmake_list "$f" PUBLIC | tr '\n' ' ')"
    testDeps[$f]="$(cmake_list "$f" TEST_DEPS | tr '\n' ' ')"
done

# Folders reachable from the given ones through DEPS (the given ones included).
closure() {
    local -A seen=()
    local todo=("$@") f d
    while ((${#todo[@]})); do
        f=${todo[0]}
        todo=("${todo[@]:1}")
        [[ -n $f && -z ${seen[$f]:-} ]] || continue
        seen[$f]=1
        for d in ${deps[$f]:-}; do todo+=("$d"); done
    done
    echo "${!seen[@]}"
}
declare -A linkLib=() linkTest=()
for f in "${order[@]}"; do
    linkLib[$f]=" $(closure "$f") "
    # shellcheck disable=SC2086
    linkTest[$f]=" $(closure "$f" ${testDeps[$f]}) "
done

# ---- allowed system headers -------------------------------------------------------
cxx_std='algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution expected filesystem format forward_list fstream
functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
map memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept stop_token
streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
cassert cctype cerrno cfenv cfloat cinttypes ciso646 climits clocale cmath csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype'
c_std='assert.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h setjmp.h
signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h stdlib.h stdnoreturn.h
string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h'
declare -A stdHeader=()
for h in $cxx_std $c_std; do stdHeader[$h]=1; done

system_header_problem() {  # header, is-test
    local h=$1 isTest=$2
    [[ -n ${stdHeader[$h]:-} ]] && return 0
    # Compiler intrinsics (SSE2, AVX2, CPUID) belong to the compiler, not the OS.
    [[ $h =~ ^[a-z0-9]*intrin\.h$ || $h == cpuid.h || $h == arm_neon.h ]] && return 0
    if [[ $isTest == 1 && $h =~ ^(gtest|gmock|benchmark|fuzzer)/ ]]; then return 0; fi
    # A test may run its body on a thread with a small stack of its own, which
    # only POSIX threads can set.
    if [[ $isTest == 1 && $h == pthread.h ]]; then return 0; fi
    if [[ $h =~ ^(Q[A-Za-z]*|[Qq]t[A-Za-z]*)(/|$) ]]; then
        echo "Qt header <$h> (engine/ never includes Qt)"
    else
        echo "OS or third-party header <$h> (engine/ includes only the C and C++ standard library)"
    fi
}

# ---- the walk ---------------------------------------------------------------------------
failures=0
report() {
    echo "$1: $2"
    failures=$((failures + 1))
}

while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    text=${rest#*:}
    where="$file:$line"
    folder=${file#engine/}
    folder=${folder%%/*}
    isTest=0
    [[ $file =~ (_test\.cpp$|/testing/|/fuzz/) ]] && isTest=1
    [[ $folder == testing ]] && isTest=1

    if [[ $text =~ \#[[:space:]]*include[[:space:]]*\<([^>]+)\> ]]; then
        problem=$(system_header_problem "${BASH_REMATCH[1]}" "$isTest")
        [[ -n $problem ]] && report "$where" "$problem"
        continue
    fi
    [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    path=${BASH_REMATCH[1]}
    if [[ $path != engine/* ]]; then
        if [[ $path == */* ]]; then
            report "$where" "includes \"$path\" from outside engine/ (the engine depends on nothing above it)"
        else
            report "$where" "includes \"$path\" without its folder (include from the repository top: \"engine/...\")"
        fi
        continue
    fi
    target=${path#engine/}
    target=${target%%/*}
    [[ $target == "$folder" ]] && continue
    if [[ -z ${rank[$target]:-} ]]; then
        report "$where" "includes \"$path\": engine/$target is not an engine folder of MARROWBY_FOLDERS"
        continue
    fi
    if [[ $target == testing ]]; then
        ((isTest)) || report "$where" "library code includes the test host \"$path\" (only tests may)"
        continue
    fi
    if ((isTest)); then
        if ((rank[$target] > rank[$folder])) && [[ " ${testDeps[$folder]} " != *" $target "* ]]; then
            report "$where" "test code of engine/$folder includes higher engine/$target (\"$path\") not named in its TEST_DEPS"
        elif [[ ${linkTest[$folder]} != *" $target "* ]]; then
            report "$where" "test code of engine/$folder includes engine/$target (\"$path\") but links neither it nor a library that does (TEST_DEPS)"
        fi
    else
        if ((rank[$target] > rank[$folder])); then
            report "$where" "engine/$folder includes higher engine/$target (\"$path\"): includes point downwards only"
        elif [[ ${linkLib[$folder]} != *" $target "* ]]; then
            report "$where" "engine/$folder includes engine/$target (\"$path\") but its DEPS do not link vq_$target"
        fi
    fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' engine \
             --include='*.h' --include='*.hpp' --include='*.inc' --include='*.c' --include='*.cpp' | sort -t: -k1,1 -k2,2n)

if ((failures > 0)); then
    echo "check_layering: $failures layering fault(s); engine order, lowest first: ${order[*]} (see engine/README.md)" >&2
    exit 1
fi
echo "check_layering: engine includes follow the layering (${order[*]})"
