// Reads YAML texts as a Spring Boot application does (SnakeYAML, no
// timestamps, no duplicate keys, values flattened to "a.b[0].c") and prints
// what it read. Texts come on standard input, each followed by a NUL byte;
// each answer is "ok" and one "path\ttype\tvalue" line per value of each
// document ("--- n" before document n), or "error\t" and the reason, then a
// NUL byte. Tabs, line feeds and backslashes in the output are escaped.
import java.io.ByteArrayOutputStream;
import java.io.InputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Map;
import java.util.regex.Pattern;
import org.yaml.snakeyaml.DumperOptions;
import org.yaml.snakeyaml.LoaderOptions;
import org.yaml.snakeyaml.Yaml;
import org.yaml.snakeyaml.constructor.SafeConstructor;
import org.yaml.snakeyaml.nodes.Tag;
import org.yaml.snakeyaml.representer.Representer;
import org.yaml.snakeyaml.resolver.Resolver;

public class SpringYaml {
  // Spring Boot's loader leaves timestamps as text.
  static class NoTimestampResolver extends Resolver {
    @Override
    public void addImplicitResolver(Tag tag, Pattern regexp, String first, int limit) {
      if (tag == Tag.TIMESTAMP) return;
      super.addImplicitResolver(tag, regexp, first, limit);
    }
  }

  static String escape(String s) {
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r");
  }

  static void flatten(String path, Object value, StringBuilder out) {
    if (value instanceof Map) {
      for (Map.Entry<?, ?> e : ((Map<?, ?>) value).entrySet()) {
        String key = String.valueOf(e.getKey());
        flatten(path.isEmpty() ? key : path + "." + key, e.getValue(), out);
      }
    } else if (value instanceof List) {
      List<?> list = (List<?>) value;
      for (int i = 0; i < list.size(); i++) flatten(path + "[" + i + "]", list.get(i), out);
    } else {
      String type = value == null ? "null" : value.getClass().getSimpleName();
      String text = value == null ? "" : value instanceof byte[] ? "<binary>" : value.toString();
      out.append(escape(path)).append('\t').append(type).append('\t').append(escape(text)).append('\n');
    }
  }

  static String read(String text) {
    LoaderOptions options = new LoaderOptions();
    options.setAllowDuplicateKeys(false);
    Yaml yaml = new Yaml(new SafeConstructor(options), new Representer(new DumperOptions()),
        new DumperOptions(), options, new NoTimestampResolver());
    StringBuilder out = new StringBuilder("ok\n");
    try {
      int n = 0;
      for (Object document : yaml.loadAll(text)) {
        out.append("--- ").append(n++).append('\n');
        flatten("", document, out);
      }
    } catch (Exception e) {
      return "error\t" + escape(String.valueOf(e.getMessage()).split("\n")[0]) + "\n";
    }
    return out.toString();
  }

  public static void main(String[] args) throws Exception {
    InputStream in = System.in;
    PrintStream out = new PrintStream(System.out, false, StandardCharsets.UTF_8);
    ByteArrayOutputStream buffer = new ByteArrayOutputStream();
    int c;
    while ((c = in.read()) != -1) {
      if (c != 0) {
        buffer.write(c);
        continue;
      }
      out.print(read(buffer.toString(StandardCharsets.UTF_8)));
      out.print('\0');
      out.flush();
      buffer.reset();
    }
  }
}
