"""The C array writer the table generators share."""


def emit(ctype, name, values, per_line):
    """A C definition `const ctype name[n] = {...};`, per_line values a line."""
    out = ["const %s %s[%d] = {" % (ctype, name, len(values))]
    for k in range(0, len(values), per_line):
        out.append("    " + ", ".join(str(v) for v in values[k:k + per_line]) + ",")
    out.append("};")
    return "\n".join(out)
