// The collections tree in the sidebar: folders and request items, held in the page for one run
// (nothing of it is stored). Items are added from the toolbar's menu and from the context menu
// on the items; choosing a request item brings its tab to the front, or opens one under its id.
import { add_request } from './tabs.js';
import { find_tab_button } from './workspace.js';

const FOLDER_LABEL = 'New Folder';
const REQUEST_LABEL = 'New Request';
const REQUEST_METHOD = 'GET';

// The item selected last; none at start.
export let currently_selected_tree_node = null;
// The element that received the last right click on a tree item; never cleared, so the
// toolbar's "Create empty collection" also adds inside that item's folder from then on.
export let treeview_item_menu_callee = null;

// Which kind of item each menu entry adds.
const kind_of_entry = {
  add_collection: 'folder',
  context_add_folder: 'folder',
  context_add_request: 'request',
};

const tree = () => document.getElementById('treeview1');
const context_box = () => document.getElementById('treeitem_context');

function span(classes, text) {
  const element = document.createElement('span');
  element.className = classes;
  if (text !== undefined) element.textContent = text;
  return element;
}

function make_folder() {
  const folder = document.createElement('div');
  folder.className = 'folder treeitem';
  folder.setAttribute('opened', 'true');
  const icon = span('folder-icon');
  const label = span('item-text', FOLDER_LABEL);
  icon.addEventListener('click', tree_item_click);
  label.addEventListener('click', select_tree_item);
  folder.append(icon, label);
  folder.addEventListener('contextmenu', context_menu);
  return folder;
}

function make_request_item() {
  const item = document.createElement('div');
  item.className = 'request treeitem';
  item.id = crypto.randomUUID();
  const badge = span(`request-type ${REQUEST_METHOD}`, REQUEST_METHOD);
  const label = span('item-text', REQUEST_LABEL);
  label.addEventListener('click', select_request);
  item.append(badge, label);
  item.addEventListener('contextmenu', context_menu);
  return item;
}

// The folder an added item goes into: the one around the last right-clicked element, else the
// root. A right-clicked element outside any folder (nothing makes one today) also means the
// root, so the walk never ends on nothing.
function parent_for_new_item() {
  return treeview_item_menu_callee?.closest('.folder') ?? tree();
}

// Click handler of "Create empty collection", "Add folder" and "Add request": the entry it is
// bound to decides the kind. Called directly, `type` is "folder" or "request" and `parent` an
// optional folder (or the tree) to add into. Returns the new item.
export function add_item(type, parent) {
  let kind;
  let into = parent;
  if (typeof type === 'string') {
    kind = type;
  } else {
    // As a handler: the first argument is the click.
    kind = kind_of_entry[type?.currentTarget?.id];
    into = undefined;
  }
  if (kind !== 'folder' && kind !== 'request') {
    console.error('add_item: no kind of tree item for this entry');
    return null;
  }
  const item = kind === 'folder' ? make_folder() : make_request_item();
  (into ?? parent_for_new_item()).append(item);
  const root = tree();
  root.scrollTop = root.scrollHeight;
  return item;
}

// Selects the item holding `element` (as a handler: the element it is bound to); a request item
// then focuses its tab, or opens a tab under its id when none is open.
export function select_tree_item(event, element) {
  const start = element ?? event?.currentTarget;
  const item = start?.closest?.('.treeitem');
  if (!item) return;
  currently_selected_tree_node = item;
  for (const other of tree().querySelectorAll('.treeitem')) {
    other.setAttribute('selected', other === item ? 'true' : 'false');
  }
  if (!item.classList.contains('request')) return;
  // Looked up in the tab strip only: the tree item carries the same id.
  const button = find_tab_button(item.id);
  if (button) button.click();
  else add_request(event, { id: item.id }); // not awaited: the tab opens in the tab queue
}

// The label click of a request item: selects it; the click stops here.
export function select_request(event) {
  select_tree_item(event, event.currentTarget);
  event.stopPropagation();
}

// The icon click of a folder: opens or closes it; the click stops here, so open menus stay.
export function tree_item_click(event) {
  const item = (event.currentTarget ?? event.target)?.closest?.('.treeitem');
  if (item?.classList.contains('folder')) toggle_children_display(item);
  event.stopPropagation();
}

export function toggle_children_display(target) {
  target.setAttribute('opened', target.getAttribute('opened') === 'true' ? 'false' : 'true');
}

// Right click on a tree item: the context menu, set up for that item's kind, opens just below
// the pointer, moved up and left where it would pass the tree's client area.
export function context_menu(event) {
  const target = event.target;
  const box = context_box();
  const list = box.querySelector('.dropdown-content');
  box.style.display = 'none';

  const on_request = target.classList.contains('request') || target.parentElement?.classList.contains('request');
  for (const id of ['context_add_request', 'context_add_folder']) {
    document.getElementById(id).style.display = on_request ? 'none' : 'flex';
  }

  // Shown before it is placed, so the list is measured with the entries chosen above; the
  // page is not drawn in between.
  box.style.display = 'inline-block';
  list.style.display = 'block';
  const root = tree();
  box.style.top = `${Math.min(event.clientY - 24, root.clientHeight - list.offsetHeight - 24)}px`;
  box.style.left = `${Math.min(event.clientX - 5, root.clientWidth - list.offsetWidth - 5)}px`;

  treeview_item_menu_callee = target;
  // The innermost item handles it, and the web view shows no menu of its own.
  event.stopPropagation();
  event.preventDefault();
}

// Scroll handler of the tree: the horizontal scrollbar only while the content is wider.
export function checkOverflow() {
  const root = tree();
  root.style.overflowX = root.scrollWidth > root.clientWidth ? 'auto' : 'hidden';
}
