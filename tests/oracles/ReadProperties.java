// Reads .properties files as java.util.Properties does and prints, per file,
// what it reads: {"pairs": [[key, value], ...]} (sorted by key) or
// {"error": text}. Usage: java ReadProperties.java FILE...
import java.io.FileInputStream;
import java.io.InputStreamReader;
import java.io.Reader;
import java.nio.charset.StandardCharsets;
import java.util.Properties;
import java.util.TreeMap;

public class ReadProperties {
  static String quote(String text) {
    StringBuilder out = new StringBuilder("\"");
    for (char c : text.toCharArray()) {
      if (c == '"' || c == '\\') {
        out.append('\\').append(c);
      } else if (c < 0x20 || c == 0x7F || Character.isSurrogate(c)) {
        out.append(String.format("\\u%04x", (int) c));
      } else {
        out.append(c);
      }
    }
    return out.append('"').toString();
  }

  public static void main(String[] args) throws Exception {
    StringBuilder out = new StringBuilder("[");
    for (int i = 0; i < args.length; ++i) {
      if (i > 0) out.append(',');
      Properties properties = new Properties();
      try (Reader reader = new InputStreamReader(new FileInputStream(args[i]), StandardCharsets.UTF_8)) {
        properties.load(reader);
      } catch (IllegalArgumentException error) {
        out.append("{\"error\":").append(quote(String.valueOf(error.getMessage()))).append('}');
        continue;
      }
      TreeMap<String, String> sorted = new TreeMap<>();
      for (String key : properties.stringPropertyNames()) sorted.put(key, properties.getProperty(key));
      out.append("{\"pairs\":[");
      boolean first = true;
      for (var entry : sorted.entrySet()) {
        if (!first) out.append(',');
        first = false;
        out.append('[').append(quote(entry.getKey())).append(',').append(quote(entry.getValue())).append(']');
      }
      out.append("]}");
    }
    System.out.print(out.append(']'));
  }
}
