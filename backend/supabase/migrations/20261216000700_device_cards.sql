-- What a friend's rig list shows of each rig, in one row kept by triggers: the rig's own
-- columns, its totals and its five profile names. list_friend_devices then reads each friend's
-- rigs from one index instead of looking up the stats and gathering the names rig by rig (some
-- twelve buffer reads and an aggregate per rig, 600 rigs for 200 friends). The owners' privacy
-- choices stay on the profile and are applied as the list is read.

create table public.device_cards (
  device_id uuid primary key references public.devices (id) on delete cascade,
  user_id uuid not null,
  created_at timestamptz not null,
  device_type text not null,
  nickname text,
  profiles_updated_at timestamptz,
  share_code text,
  total_cycles integer not null default 0,
  total_seconds integer not null default 0,
  profile_names jsonb not null default '[null, null, null, null, null]'
);
create index device_cards_owner_idx on public.device_cards (user_id, created_at);

-- Read only through list_friend_devices.
alter table public.device_cards enable row level security;
revoke all on table public.device_cards from anon, authenticated;
grant all on table public.device_cards to service_role;

-- The five slots' names in slot order, null where a slot has none.
create function public.profile_names_of(p_device uuid) returns jsonb
language sql stable
as $$
  select jsonb_build_array(
    max(n.name) filter (where n.slot = 1), max(n.name) filter (where n.slot = 2),
    max(n.name) filter (where n.slot = 3), max(n.name) filter (where n.slot = 4),
    max(n.name) filter (where n.slot = 5))
  from public.device_profile_names n where n.device_id = p_device
$$;

-- The rigs there are already, each owner's rigs side by side.
insert into public.device_cards (device_id, user_id, created_at, device_type, nickname,
  profiles_updated_at, share_code, total_cycles, total_seconds, profile_names)
select d.id, d.user_id, d.created_at, d.device_type, d.nickname, d.profiles_updated_at, d.share_code,
  coalesce(s.total_cycles, 0), coalesce(s.total_seconds, 0), public.profile_names_of(d.id)
from public.devices d
left join public.device_stats s on s.device_id = d.id
order by d.user_id, d.created_at;

create function public.device_cards_follow_device() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  insert into public.device_cards as c (device_id, user_id, created_at, device_type, nickname,
    profiles_updated_at, share_code)
  values (new.id, new.user_id, new.created_at, new.device_type, new.nickname,
    new.profiles_updated_at, new.share_code)
  on conflict (device_id) do update set user_id = excluded.user_id, created_at = excluded.created_at,
    device_type = excluded.device_type, nickname = excluded.nickname,
    profiles_updated_at = excluded.profiles_updated_at, share_code = excluded.share_code;
  return null;
end
$$;
create trigger device_cards_follow_device after insert on public.devices
  for each row execute function public.device_cards_follow_device();
-- Each upload touches the rig's name key, which the card does not carry.
create trigger device_cards_follow_device_update after update on public.devices
  for each row when ((old.user_id, old.created_at, old.device_type, old.nickname, old.profiles_updated_at, old.share_code)
    is distinct from (new.user_id, new.created_at, new.device_type, new.nickname, new.profiles_updated_at, new.share_code))
  execute function public.device_cards_follow_device();

-- A rig without a stats row shows zeros.
create function public.device_cards_follow_stats() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  if tg_op = 'DELETE' or (tg_op = 'UPDATE' and old.device_id <> new.device_id) then
    update public.device_cards c set total_cycles = 0, total_seconds = 0 where c.device_id = old.device_id;
  end if;
  if tg_op <> 'DELETE' then
    update public.device_cards c set total_cycles = new.total_cycles, total_seconds = new.total_seconds
    where c.device_id = new.device_id;
  end if;
  return null;
end
$$;
create trigger device_cards_follow_stats after insert or delete or update of device_id, total_cycles, total_seconds
  on public.device_stats for each row execute function public.device_cards_follow_stats();

create function public.device_cards_follow_names() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  update public.device_cards c set profile_names = public.profile_names_of(c.device_id)
  where c.device_id in (old.device_id, new.device_id);
  return null;
end
$$;
create trigger device_cards_follow_names after insert or update or delete on public.device_profile_names
  for each row execute function public.device_cards_follow_names();

create or replace function public.list_friend_devices()
returns table (owner_id uuid, owner_name text, device_id uuid, device_type text, nickname text,
  updated_at timestamptz, total_cycles integer, total_seconds integer, profile_names jsonb,
  share_code text)
language sql stable security definer
set search_path = ''
as $$
  with friends as (
    select f.addressee as id from public.friendships f
    where f.requester = auth.uid() and f.status = 'accepted'
    union all
    select f.requester from public.friendships f
    where f.addressee = auth.uid() and f.status = 'accepted'
  )
  select p.id, public.display_name_of(p), c.device_id, c.device_type,
    case when p.show_device_names then c.nickname end,
    c.profiles_updated_at, c.total_cycles, c.total_seconds,
    case when p.show_profile_names then c.profile_names end,
    c.share_code
  from friends fr
  join public.profiles p on p.id = fr.id and p.publish_profiles
  join public.device_cards c on c.user_id = p.id
  order by p.id, c.created_at
$$;

-- The helpers run only inside the triggers.
revoke execute on function public.profile_names_of(uuid), public.device_cards_follow_device(),
  public.device_cards_follow_stats(), public.device_cards_follow_names() from public, anon, authenticated;
grant execute on function public.profile_names_of(uuid), public.device_cards_follow_device(),
  public.device_cards_follow_stats(), public.device_cards_follow_names() to service_role;
