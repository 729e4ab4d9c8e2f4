// Evaluates an expression in the page of a running WebKitGTK application through its remote
// inspector (WEBKIT_INSPECTOR_HTTP_SERVER) and prints the awaited value as JSON.
// Usage: node --experimental-websocket inspect_page.mjs PORT PAGE_URL_PART EXPRESSION
import { connectPage } from '../page/page_driver.mjs';

const [port, urlPart, expression] = process.argv.slice(2);

async function main() {
  const page = await connectPage(port, urlPart);
  const value = await page.evaluate(expression);
  process.stdout.write(`${JSON.stringify(value)}\n`);
  page.close();
}

const timer = setTimeout(() => {
  process.stderr.write('inspector: timed out\n');
  process.exit(1);
}, 40000);
main().then(() => {
  clearTimeout(timer);
  process.exit(0);
}, (error) => {
  process.stderr.write(`inspector: ${error.message}\n`);
  process.exit(1);
});
