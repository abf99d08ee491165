# Sourced by the package scripts (bash): tree_excludes DIR sets the array
# excludes to tar's options that leave out .git and every top-level build
# folder of DIR (not build.sh).
tree_excludes() {
    excludes=(--exclude=./.git)
    local dir
    for dir in "$1"/build*/; do
        [ -d "$dir" ] && excludes+=("--exclude=./$(basename "$dir")")
    done
    return 0
}
